#pragma once

#include "personaldata/objects/QBAddressBookContact.h"

#include <QImage>
#include <QString>

#include <vector>

// What the contacts viewer's panel shows of one contact: its name, for an
// organisation card the person's name, its photo, its labelled lines and its
// note.
struct ContactPanelContent {
    struct Line {
        QString label;
        QString value;
    };

    // The picture shown for a contact without a photo.
    static constexpr const char* kNoPhotoImage = "ContactImagePersonTwo";

    QString name;
    // Only for an organisation card whose name is not the person's.
    QString personName;
    // Null: kNoPhotoImage.
    QImage photo;
    std::vector<Line> lines;
    QString noteLabel;
    QString note;

    static ContactPanelContent forContact(const QBAddressBookContact& contact);
};
