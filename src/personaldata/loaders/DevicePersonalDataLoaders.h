#pragma once

#include "PersonalDataAudio.h"
#include "PersonalDataKind.h"

#include "device/model/PersonalDataLoaders.h"
#include "platform/SerialWorkQueue.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class ActionFailureReporter;
class BackupPasswordPrompt;
class DeviceLeftPane;
class MainWindowServices;
class QBAlertManager;
class ViewerDataSources;
class iOSDBParser;
class iPhoneOsHandler;

namespace platform {
class AlertPresenter;
class Dispatcher;
class UserDefaults;
class Workers;
} // namespace platform

// The personal-data loaders of the connected device: each load reads its kind
// out of the device's backup (voice memos straight off the device) with the
// backup password, wraps the records in the objects the viewers show, stores
// them in the device model and shows the viewer. Loads and audio fetches run
// one at a time, in the order asked, on one worker; the reader is theirs alone.
class DevicePersonalDataLoaders : public PersonalDataLoaders, public PersonalDataAudio {
public:
    static constexpr const char* kKeychainService = "iPhone Backup";

    struct Services {
        platform::Dispatcher& dispatcher;
        platform::Workers& workers;
        platform::UserDefaults& defaults;
        // The failure alerts and the backup-age alert, which wait for the user.
        platform::AlertPresenter& alerts;
        QBAlertManager& alertManager;
        ActionFailureReporter& failures;
        MainWindowServices& window;
        DeviceLeftPane& leftPane;
        ViewerDataSources& viewers;
        BackupPasswordPrompt& passwords;
        // Main thread: another modal window is up.
        std::function<bool()> isModalWindowUp;
        // The scratch folders go in here.
        std::string temporaryFolder;
    };

    explicit DevicePersonalDataLoaders(Services services);
    ~DevicePersonalDataLoaders() override;

    // The device model is made after its loaders; set before the first load.
    void setModel(iPhoneOsHandler* model) { m_model = model; }

    // Each queues its load and returns.
    void loadSmsDatabase() override;
    void loadCallHistoryDatabase() override;
    void loadVoiceMemoDatabase() override;
    void loadVoiceMailDatabase() override;
    void loadAddressBookDatabase() override;
    void loadNotesDatabase() override;

    // Main thread: the alert that the data comes from a backup `kindText` old.
    void showRefreshAlert(const QString& kindText);

    void runOnWorker(std::function<void()> work) override;
    QString getPathForVoiceMemo(const QBVoiceMemo& memo) override;
    QString getPathForVoiceMail(const QBVoiceMail& voiceMail) override;
    bool saveMemo(const QBVoiceMemo& memo, const QString& path, QString& error) override;
    bool saveVoiceMail(const QBVoiceMail& voiceMail, const QString& path, QString& error) override;

    // What one kind's load does that the others do not.
    struct KindActions;

private:
    class LoadHost;

    void load(const KindActions& actions);
    std::string scratchFolder(const PersonalDataKind& kind) const;
    // The reader, made on first use, working in `kind`'s scratch folder.
    iOSDBParser& readerFor(const PersonalDataKind& kind);
    // Fetches the record's audio in the session's turn; "" on failure.
    template <class Record>
    QString fetchAudio(const PersonalDataKind& kind, const std::shared_ptr<const Record>& record,
                       std::optional<std::string> (iOSDBParser::*fetch)(const Record&));
    // Fetches the audio and moves it to `path`; false with `error` set when either fails.
    bool saveAudio(const std::function<QString()>& fetch, const QString& path, QString& error,
                   const char* exceptionTitle, const char* operation);

    Services m_services;
    iPhoneOsHandler* m_model = nullptr;
    platform::SerialWorkQueue m_queue;
    std::unique_ptr<iOSDBParser> m_reader;
    // Backup passwords a read succeeded with, by device serial; the loads'
    // worker alone touches them, and they never reach the disk.
    std::map<std::string, std::string> m_passwordsThatWorked;
};
