#pragma once

#include <QString>

#include <functional>

// What the main window shows of the connected device: its name for the status
// line, the current place and the free space of its partition.
class DeviceStatusSource {
public:
    virtual ~DeviceStatusSource() = default;

    virtual bool isDeviceConnected() const = 0;
    virtual QString getDeviceName() const = 0;
    // The current place (QBPartition); 3 is an app's container.
    virtual int rootPartition() const = 0;
    // Asks for the free space text of the current partition, which comes to
    // `done` on the main thread; the device is asked on a worker meanwhile.
    virtual void readPartitionSize(std::function<void(const QString&)> done) = 0;
};
