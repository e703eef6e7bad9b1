#pragma once

#include <QString>

#include <functional>

// What the column browser asks of the device model.
class BrowserDeviceModel {
public:
    virtual ~BrowserDeviceModel() = default;

    // The device folder of the current place, shown by column 0.
    virtual QString rootPath() const = 0;
    // Copies the file to this computer and opens it there; runs on a worker thread.
    virtual void openFile(const QString& absolutePath) = 0;
    // The maker's file-manager app is installed; without it its left-pane row
    // is only a placeholder that takes no drops.
    virtual bool nodalixExists() const = 0;
    // Runs `then` once the place switches asked so far have ended, unless
    // another one is asked or the device changes meanwhile.
    virtual void afterPlaceSwitches(std::function<void()> then) = 0;
};
