#pragma once

#include "QBCallHistory.h"
#include "RecordProperty.h"

#include <QString>

#include <memory>
#include <vector>

// The calls with one correspondent, in the reader's order.
class QBCallHistoryContact {
    // The correspondent text, also the group's key in the device model.
    QB_RECORD_PROPERTY(QString, fromContact, setFromContact)
    QB_RECORD_PROPERTY(QString, toContact, setToContact)
    QB_RECORD_PROPERTY(std::vector<std::shared_ptr<const QBCallHistory>>, theCallsArray, setTheCallsArray)

public:
    std::vector<std::shared_ptr<const QBCallHistory>>& calls() { return m_theCallsArray; }
};
