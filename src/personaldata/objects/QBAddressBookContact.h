#pragma once

#include "QBAddressBookDetail.h"
#include "RecordProperty.h"

#include "personaldata/iOSContact.h"

#include <QImage>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <vector>

// One contact as the contacts viewer shows it.
class QBAddressBookContact {
public:
    // The photo is kept at most this wide and high: the size the panel shows it.
    static constexpr int kPhotoSide = 80;

    // The composed name shown in the list.
    QB_RECORD_PROPERTY(QString, displayName, setDisplayName)
    QB_RECORD_PROPERTY(QString, firstName, setFirstName)
    QB_RECORD_PROPERTY(QString, lastName, setLastName)
    QB_RECORD_PROPERTY(QString, middleName, setMiddleName)
    QB_RECORD_PROPERTY(QString, organisation, setOrganisation)
    QB_RECORD_PROPERTY(QString, note, setNote)
    // Null when the contact has no photo or it cannot be read; never larger than kPhotoSide.
    QB_RECORD_PROPERTY(QImage, contactImage, setContactImage)
    // The labelled lines in the record's order.
    QB_RECORD_PROPERTY(std::vector<std::shared_ptr<const QBAddressBookDetail>>, fieldArray, setFieldArray)
    QB_RECORD_PROPERTY(QVariantMap, theFieldDictionnary, setTheFieldDictionnary)
    QB_RECORD_PROPERTY(std::shared_ptr<const iOSContact>, theContactObject, setTheContactObject)
    // Person or organisation (iOSContact::kOrganizationKind).
    QB_RECORD_PROPERTY(int, kind, setKind)
};
