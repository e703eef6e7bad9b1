#pragma once

#include <QString>

// Shows a Get Info window for one item of the device. Each request gets a
// window of its own, which works out the item's size itself.
class InfoWindowPresenter {
public:
    struct Info {
        QString kindText;
        QString nameText;
        QString pathText;
        QString creationText;
        QString modificationDateText;
        // The icon: a named image of the program, or else the desktop's icon
        // for files with this extension.
        QString iconImageName;
        QString iconFileType;
    };

    virtual ~InfoWindowPresenter() = default;

    virtual void showInfoWindow(const Info& info) = 0;
};
