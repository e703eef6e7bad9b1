#pragma once

#include <QString>

// What the main window shows of the connected device: its name for the status
// line, the current place and the free space of its partition.
class DeviceStatusSource {
public:
    virtual ~DeviceStatusSource() = default;

    virtual bool isDeviceConnected() const = 0;
    virtual QString getDeviceName() const = 0;
    // The current place (QBPartition); 3 is an app's container.
    virtual int rootPartition() const = 0;
    // The free space text of the current partition.
    virtual QString getPartitionSize() const = 0;
};
