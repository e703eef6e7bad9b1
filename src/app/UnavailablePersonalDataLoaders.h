#pragma once

#include "device/model/PersonalDataLoaders.h"

#include <QString>

class DeviceLeftPane;
class MainWindowServices;
class QBAlertManager;

namespace platform {
class Dispatcher;
}

// Until the personal-data viewers are part of the program, opening a data row
// closes the loading sheet, says so and goes back to the previous row.
class UnavailablePersonalDataLoaders : public PersonalDataLoaders {
public:
    UnavailablePersonalDataLoaders(platform::Dispatcher& dispatcher, MainWindowServices& window,
                                   QBAlertManager& alerts, DeviceLeftPane& leftPane);

    void loadSmsDatabase() override { refuse(QStringLiteral("Messages")); }
    void loadCallHistoryDatabase() override { refuse(QStringLiteral("Call History")); }
    void loadVoiceMemoDatabase() override { refuse(QStringLiteral("Voice Memos")); }
    void loadVoiceMailDatabase() override { refuse(QStringLiteral("Voicemail")); }
    void loadAddressBookDatabase() override { refuse(QStringLiteral("Contacts")); }
    void loadNotesDatabase() override { refuse(QStringLiteral("Notes")); }

private:
    void refuse(const QString& kind);

    platform::Dispatcher& m_dispatcher;
    MainWindowServices& m_window;
    QBAlertManager& m_alerts;
    DeviceLeftPane& m_leftPane;
};
