#pragma once

// What the device model asks of the six personal-data viewers: their tables
// are served by the viewers' data sources while a device is connected, and by
// none otherwise. Main thread only.
class ViewerDataSources {
public:
    virtual ~ViewerDataSources() = default;

    // Each viewer table gets its viewer's data source.
    virtual void attachDataSources() = 0;
    // Each viewer table loses its data source and is reloaded empty.
    virtual void detachDataSources() = 0;
};
