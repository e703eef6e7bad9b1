#pragma once

#include "RecordProperty.h"

#include "personaldata/iOSContactProperty.h"

#include <QString>

#include <memory>

// One labelled line of a contact.
class QBAddressBookDetail {
    // "(null)" for a line without a label.
    QB_RECORD_PROPERTY(QString, label, setLabel)
    QB_RECORD_PROPERTY(QString, value, setValue)
    // The contact panel reads address and instant-messaging parts from it.
    QB_RECORD_PROPERTY(std::shared_ptr<const iOSContactProperty>, theDetailObject, setTheDetailObject)
};
