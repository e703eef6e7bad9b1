#include "DevicePersonalDataLoaders.h"

#include "BackupPasswordPrompt.h"
#include "PersonalDataLoad.h"
#include "RecordObjectsBuilder.h"
#include "TrevikKeychainUtils.h"

#include "SRVDToolKit/LocalizationManager.h"
#include "device/model/DeviceLeftPane.h"
#include "device/model/ViewerDataSources.h"
#include "device/model/iPhoneOsHandler.h"
#include "personaldata/iOSDBParser.h"
#include "platform/AlertPresenter.h"
#include "platform/AtomicFile.h"
#include "platform/Dispatcher.h"
#include "platform/Keychain.h"
#include "platform/UserDefaults.h"
#include "uibase/ActionFailureReporter.h"
#include "uibase/MainWindowServices.h"
#include "uibase/QBAlertManager.h"

#include <QDateTime>
#include <QVariantMap>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>

namespace {
const QString kDisplayAlertForRefreshingBackup = QStringLiteral("displayAlertForRefreshingBackup");
// How long a read waits for another modal window before it is tried again.
constexpr auto kRetryPause = std::chrono::seconds(1);

QString qt(const std::string& text)
{
    return QString::fromStdString(text);
}

platform::AlertRequest criticalAlert(const QString& title, const QString& text)
{
    platform::AlertRequest alert;
    alert.style = platform::AlertRequest::Style::Critical;
    alert.messageText = title;
    alert.informativeText = text;
    alert.buttons = {QStringLiteral("OK")};
    return alert;
}
} // namespace

// What one kind's load does that the others do not.
struct DevicePersonalDataLoaders::KindActions {
    const PersonalDataKind& kind;
    QBView view;
    bool PersonalDataCollections::*loaded;
    bool (*read)(iOSDBParser& reader, bool refresh);
    std::size_t (*count)(const iOSDBParser& reader);
    void (*build)(const iOSDBParser& reader, const QString& workFolder, PersonalDataCollections& data);
    // Moves the kind's lists from one collection into another.
    void (*take)(PersonalDataCollections& from, PersonalDataCollections& to);
};

namespace {

template <class Field>
void moveFields(PersonalDataCollections& from, PersonalDataCollections& to, Field field)
{
    to.*field = std::move(from.*field);
    from.*field = {};
}

template <class... Fields>
void moveAll(PersonalDataCollections& from, PersonalDataCollections& to, Fields... fields)
{
    (moveFields(from, to, fields), ...);
}
} // namespace

// The steps of one load, as the program performs them.
class DevicePersonalDataLoaders::LoadHost : public PersonalDataLoadHost {
public:
    LoadHost(DevicePersonalDataLoaders& loaders, const KindActions& actions)
        : m_loaders(loaders), s(loaders.m_services), m_model(*loaders.m_model), m_actions(actions)
    {
    }

    void beginLoad() override
    {
        m_model.updatePersonalData([this](PersonalDataCollections& data) {
            PersonalDataCollections empty;
            m_actions.take(empty, data);
            data.*m_actions.loaded = false;
        });
        s.dispatcher.call([this] { s.viewers.detachForLoad(m_actions.view); });
        s.dispatcher.post([&window = s.window] { window.hideImageConnectDevice(); });
        const std::filesystem::path folder = m_loaders.scratchFolder(m_actions.kind);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        std::filesystem::create_directories(folder);
        m_reader = &m_loaders.readerFor(m_actions.kind);
        // Named, so that its backup is still read once it has left.
        m_sequence = m_model.connectionSequence();
        m_device = session().getDeviceIdentifier();
        m_reader->setDeviceIdentifier(m_device);
    }

    bool isBackupEncrypted() override { return session().isBackupEncrypted(std::string(), std::string()); }
    std::string deviceSerial() override { return session().getSerialNumber(); }

    std::optional<std::string> storedPassword(const std::string& account) override
    {
        std::optional<TrevikKeychainUtils::Error> error;
        const std::optional<QString> password = TrevikKeychainUtils::getPasswordForUsername(
            qt(account), QString::fromLatin1(kKeychainService), &error);
        if (!password)
            return std::nullopt;
        return password->toStdString();
    }

    void storePassword(const std::string& account, const std::string& password) override
    {
        // A password that cannot be stored is still used for this load.
        TrevikKeychainUtils::storeUsername(qt(account), qt(password), QString::fromLatin1(kKeychainService), true,
                                           nullptr);
    }

    std::optional<std::string> passwordThatWorked(const std::string& account) override
    {
        const auto found = m_loaders.m_passwordsThatWorked.find(account);
        if (found == m_loaders.m_passwordsThatWorked.end())
            return std::nullopt;
        return found->second;
    }

    void rememberPasswordThatWorked(const std::string& account, const std::string& password) override
    {
        m_loaders.m_passwordsThatWorked[account] = password;
    }

    void setBackupPassword(const std::string& password) override { m_reader->setBackupPassword(password); }

    PasswordAnswer askPassword(const std::string& prompt) override
    {
        std::optional<QString> unavailable;
        std::string reason;
        if (!platform::Keychain::isAvailable(&reason))
            unavailable = qt(reason);
        return s.dispatcher.call([&] { return s.passwords.askPassword(qt(prompt), unavailable); });
    }

    bool refreshRequested() override
    {
        return s.dispatcher.call([this] { return s.window.forRefresh(); }) ||
               m_model.personalData().refreshForSecondDevice;
    }

    ReadResult read(bool refresh) override
    {
        return m_model.inSessionTurn([&] {
            ReadResult result;
            result.succeeded = m_actions.read(*m_reader, refresh);
            if (!result.succeeded) {
                result.errorCode = session().getLatestErrorCode();
                result.errorText = session().getLatestErrorMessage();
                result.diskFull = result.errorCode == iOSDeviceErrorBackup && session().backupFoundDiskFull();
            }
            return result;
        });
    }

    bool isModalWindowUp() override
    {
        return s.dispatcher.call([this] { return s.isModalWindowUp(); });
    }
    bool deviceLeft() override { return !session().isConnected() || session().getDeviceIdentifier() != m_device; }

    std::optional<std::string> lastCompleteBackupDate() override
    {
        const std::int64_t date = session().getBackupDate(std::string(), m_device);
        if (date == 0)
            return std::nullopt;
        return iPhoneOsHandler::getFormattedDate(date, true).value_or(QString()).toStdString();
    }

    void pauseBeforeRetry() override { std::this_thread::sleep_for(kRetryPause); }
    std::size_t recordCount() override { return m_actions.count(*m_reader); }

    void postAlert(const std::string& title, const std::string& message) override
    {
        s.alertManager.postAlertWithDic(
            {{QStringLiteral("title"), qt(title)}, {QStringLiteral("message"), qt(message)}});
    }

    void showFailureAlert(const std::string& title, const std::string& text) override
    {
        const platform::AlertRequest alert = criticalAlert(qt(title), qt(text));
        s.dispatcher.call([&] { s.alerts.runModal(alert); });
    }

    void reportException(const std::exception_ptr& error) override
    {
        s.failures.report(QString::fromLatin1(m_actions.kind.exceptionTitle),
                          QString::fromLatin1(m_actions.kind.loaderName), error);
    }

    void buildRecords() override
    {
        // Built aside, so the model's lock is held only for the hand-over.
        m_built = std::make_shared<PersonalDataCollections>();
        m_actions.build(*m_reader, qt(m_reader->workFolder()), *m_built);
    }

    void finishLoad(bool loaded) override
    {
        m_model.updatePersonalData([&](PersonalDataCollections& data) {
            if (m_built)
                m_actions.take(*m_built, data);
            data.*m_actions.loaded = loaded;
            data.refreshForSecondDevice = false;
        });
        postShowKind();
        if (const char* ageKind = m_actions.kind.ageKind)
            s.dispatcher.post(
                [&loaders = m_loaders, ageKind] { loaders.showRefreshAlert(QString::fromLatin1(ageKind)); });
    }

    void keepPlaceAfterFailure() override { postShowKind(); }

    void finishAfterDeparture(bool showRecords, const std::string& title, const std::string& text) override
    {
        // The departure forgets the device's data: the records go in after it.
        s.dispatcher.post([&model = m_model, sequence = m_sequence, shown = showAtEnd(showRecords, title, text)] {
            model.afterDeparture(sequence, shown);
        });
    }

    void finishWithEarlierBackup(const std::string& title, const std::string& text) override
    {
        s.dispatcher.post(showAtEnd(true, title, text));
    }

    void abandonLoad() override
    {
        s.dispatcher.post([&s = s, &model = m_model, view = m_actions.view] {
            s.window.hideLoading();
            s.viewers.attachAfterLoad(view, model.personalData());
            s.leftPane.cancelLeftPaneSelection();
        });
    }

private:
    iOSDevice& session() { return m_model.mobileDevice(); }

    // The end of a load that shows what was read, when the device has gone
    // or no new backup could be made: the sheet hidden, with `showRecords`
    // the records built shown in the kind's view (the kind left unloaded),
    // and `text`, when there is one, alerted under `title`.
    std::function<void()> showAtEnd(bool showRecords, const std::string& title, const std::string& text)
    {
        return [&s = s, &model = m_model, &actions = m_actions, built = m_built, showRecords,
                alert = QVariantMap{{QStringLiteral("title"), qt(title)}, {QStringLiteral("message"), qt(text)}}] {
            s.window.hideLoading();
            if (s.window.forRefresh())
                s.window.setForRefresh(false);
            if (showRecords) {
                model.updatePersonalData([&](PersonalDataCollections& data) {
                    if (built)
                        actions.take(*built, data);
                    data.*actions.loaded = false;
                });
                s.window.showView(actions.view);
                s.viewers.attachAfterLoad(actions.view, model.personalData());
            }
            if (!alert.value(QStringLiteral("message")).toString().isEmpty())
                s.alertManager.postAlertWithDic(alert);
        };
    }

    // Sheet hidden, the kind's view shown (a refresh shows it already), tables attached.
    void postShowKind()
    {
        // The posted steps outlive this load's host.
        s.dispatcher.post([&s = s, &model = m_model, view = m_actions.view] {
            s.window.hideLoading();
            if (s.window.forRefresh())
                s.window.setForRefresh(false);
            else
                s.window.showView(view);
            s.viewers.attachAfterLoad(view, model.personalData());
        });
    }

    DevicePersonalDataLoaders& m_loaders;
    Services& s;
    iPhoneOsHandler& m_model;
    const KindActions& m_actions;
    iOSDBParser* m_reader = nullptr;
    // The records built, until the load's end hands them over.
    std::shared_ptr<PersonalDataCollections> m_built;
    // The device the load began with, and the model's count of set-ups then.
    std::string m_device;
    unsigned m_sequence = 0;
};

DevicePersonalDataLoaders::DevicePersonalDataLoaders(Services services)
    : m_services(std::move(services)), m_queue(m_services.workers, "personal data")
{
}

DevicePersonalDataLoaders::~DevicePersonalDataLoaders() = default;

namespace {
using Data = PersonalDataCollections;

const DevicePersonalDataLoaders::KindActions kMessages{
    PersonalDataKind::messages,
    QBView::Sms,
    &Data::smsDbLoaded,
    [](iOSDBParser& r, bool refresh) { return r.getMessages(refresh); },
    [](const iOSDBParser& r) { return r.messages().size(); },
    [](const iOSDBParser& r, const QString& folder, Data& d) {
        RecordObjectsBuilder::buildMessages(r.messages(), folder, d);
    },
    [](Data& from, Data& to) {
        moveAll(from, to, &Data::allSmsMessages, &Data::smsContactsArray, &Data::contactsDictionary);
    }};
const DevicePersonalDataLoaders::KindActions kCallHistory{
    PersonalDataKind::callHistory,
    QBView::CallHistory,
    &Data::callHistoryLoaded,
    [](iOSDBParser& r, bool refresh) { return r.getCalls(refresh); },
    [](const iOSDBParser& r) { return r.calls().size(); },
    [](const iOSDBParser& r, const QString&, Data& d) { RecordObjectsBuilder::buildCalls(r.calls(), d); },
    [](Data& from, Data& to) {
        moveAll(from, to, &Data::allCallHistory, &Data::allCallHistoryContacts,
                &Data::contactsDictionaryForCallHistory);
    }};
const DevicePersonalDataLoaders::KindActions kContacts{
    PersonalDataKind::contacts,
    QBView::AddressBook,
    &Data::addressBookLoaded,
    [](iOSDBParser& r, bool refresh) { return r.getContacts(refresh); },
    [](const iOSDBParser& r) { return r.contacts().size(); },
    [](const iOSDBParser& r, const QString&, Data& d) { RecordObjectsBuilder::buildContacts(r.contacts(), d); },
    [](Data& from, Data& to) { moveAll(from, to, &Data::addressBookContactsArray); }};
const DevicePersonalDataLoaders::KindActions kNotes{
    PersonalDataKind::notes,
    QBView::Notes,
    &Data::notesLoaded,
    [](iOSDBParser& r, bool refresh) { return r.getNotes(refresh); },
    [](const iOSDBParser& r) { return r.notes().size(); },
    [](const iOSDBParser& r, const QString&, Data& d) { RecordObjectsBuilder::buildNotes(r.notes(), d); },
    [](Data& from, Data& to) { moveAll(from, to, &Data::notesArray); }};
const DevicePersonalDataLoaders::KindActions kVoiceMail{
    PersonalDataKind::voiceMail,
    QBView::VoiceMail,
    &Data::voiceMailLoaded,
    [](iOSDBParser& r, bool refresh) { return r.getVoiceMails(refresh); },
    [](const iOSDBParser& r) { return r.voiceMails().size(); },
    [](const iOSDBParser& r, const QString&, Data& d) { RecordObjectsBuilder::buildVoiceMails(r.voiceMails(), d); },
    [](Data& from, Data& to) {
        moveAll(from, to, &Data::allVoiceMails, &Data::allVoiceMailContacts, &Data::contactsDictionaryForVoiceMail);
    }};
const DevicePersonalDataLoaders::KindActions kVoiceMemos{
    PersonalDataKind::voiceMemos,
    QBView::VoiceMemo,
    &Data::voiceMemoLoaded,
    [](iOSDBParser& r, bool) { return r.getVoiceMemos(); },
    [](const iOSDBParser& r) { return r.voiceMemos().size(); },
    [](const iOSDBParser& r, const QString&, Data& d) { RecordObjectsBuilder::buildVoiceMemos(r.voiceMemos(), d); },
    [](Data& from, Data& to) { moveAll(from, to, &Data::allVoiceMemos); }};
} // namespace

void DevicePersonalDataLoaders::loadSmsDatabase()
{
    load(kMessages);
}
void DevicePersonalDataLoaders::loadCallHistoryDatabase()
{
    load(kCallHistory);
}
void DevicePersonalDataLoaders::loadVoiceMemoDatabase()
{
    load(kVoiceMemos);
}
void DevicePersonalDataLoaders::loadVoiceMailDatabase()
{
    load(kVoiceMail);
}
void DevicePersonalDataLoaders::loadAddressBookDatabase()
{
    load(kContacts);
}
void DevicePersonalDataLoaders::loadNotesDatabase()
{
    load(kNotes);
}

void DevicePersonalDataLoaders::load(const KindActions& actions)
{
    m_queue.enqueue([this, &actions] {
        LoadHost host(*this, actions);
        PersonalDataLoad(actions.kind, host).run();
    });
}

void DevicePersonalDataLoaders::runOnWorker(std::function<void()> work)
{
    m_queue.enqueue(std::move(work));
}

std::string DevicePersonalDataLoaders::scratchFolder(const PersonalDataKind& kind) const
{
    return m_services.temporaryFolder + "/" + kind.scratchFolder;
}

iOSDBParser& DevicePersonalDataLoaders::readerFor(const PersonalDataKind& kind)
{
    const std::string folder = scratchFolder(kind);
    if (!m_reader)
        m_reader = std::make_unique<iOSDBParser>(&m_model->mobileDevice(), folder, std::nullopt);
    else
        m_reader->setWorkFolder(folder);
    return *m_reader;
}

void DevicePersonalDataLoaders::showRefreshAlert(const QString& kindText)
{
    iOSDevice& session = m_model->mobileDevice();
    if (!m_services.defaults.boolForKey(kDisplayAlertForRefreshingBackup) || session.isBackupDone())
        return;
    const std::int64_t backupDate = session.getBackupDate(std::string(), std::string());
    const std::optional<std::string> age = PersonalDataLoad::backupAgeText(QDateTime::currentSecsSinceEpoch() -
                                                                           backupDate);
    if (!age)
        return;
    const SRVD::LocalizationManager& translations = SRVD::LocalizationManager::sharedInstance();
    const auto translate = [&](const QString& key) {
        return translations.localizedStringForClass(&iPhoneOsHandler::staticMetaObject, key);
    };
    platform::AlertRequest alert;
    alert.style = platform::AlertRequest::Style::Informational;
    alert.messageText = translate(QStringLiteral("Refresh your data"));
    alert.informativeText = translate(
        QStringLiteral("Your device's %1 data is %2 (%3).\nTo refresh it click on the refresh button on the "
                       "toolbar.")
            .arg(kindText, qt(*age), iPhoneOsHandler::getFormattedDate(backupDate, true).value_or(QString())));
    alert.buttons = {translate(QStringLiteral("OK"))};
    alert.checkboxTitle = QStringLiteral("Do not show this message again");
    if (m_services.alerts.runModal(alert).checkboxChecked)
        m_services.defaults.setBool(kDisplayAlertForRefreshingBackup, false);
}

template <class Record>
QString DevicePersonalDataLoaders::fetchAudio(const PersonalDataKind& kind, const std::shared_ptr<const Record>& record,
                                              std::optional<std::string> (iOSDBParser::*fetch)(const Record&))
{
    if (!m_model || !record)
        return QString();
    const std::optional<std::string> path = m_model->inSessionTurn([&] {
        iOSDBParser& reader = readerFor(kind);
        std::error_code ignored;
        std::filesystem::create_directories(scratchFolder(kind), ignored);
        return (reader.*fetch)(*record);
    });
    return path ? qt(*path) : QString();
}

QString DevicePersonalDataLoaders::getPathForVoiceMemo(const QBVoiceMemo& memo)
{
    return fetchAudio(PersonalDataKind::voiceMemos, memo.theVoiceMemoObject(), &iOSDBParser::getVoiceMemoFile);
}

QString DevicePersonalDataLoaders::getPathForVoiceMail(const QBVoiceMail& voiceMail)
{
    return fetchAudio(PersonalDataKind::voiceMail, voiceMail.theVoiceMailObject(), &iOSDBParser::getVoiceMailFile);
}

bool DevicePersonalDataLoaders::saveAudio(const std::function<QString()>& fetch, const QString& path, QString& error,
                                          const char* exceptionTitle, const char* operation)
{
    try {
        const QString local = fetch();
        if (local.isEmpty()) {
            const std::string why = m_model ? m_model->mobileDevice().getLatestErrorMessage() : std::string();
            error = QStringLiteral("its audio could not be copied off the device");
            if (!why.empty())
                error += QStringLiteral(" (%1)").arg(qt(why));
            return false;
        }
        std::string why;
        if (platform::moveFileAtomically(local.toStdString(), path.toStdString(), &why))
            return true;
        error = qt(why);
        return false;
    } catch (...) {
        error = QStringLiteral("an unexpected error occurred");
        m_services.failures.report(QString::fromLatin1(exceptionTitle), QString::fromLatin1(operation),
                                   std::current_exception());
        return false;
    }
}

bool DevicePersonalDataLoaders::saveMemo(const QBVoiceMemo& memo, const QString& path, QString& error)
{
    return saveAudio([&] { return getPathForVoiceMemo(memo); }, path, error, "There was an Error Copying Voice Memo ",
                     "saveMemo");
}

bool DevicePersonalDataLoaders::saveVoiceMail(const QBVoiceMail& voiceMail, const QString& path, QString& error)
{
    return saveAudio([&] { return getPathForVoiceMail(voiceMail); }, path, error,
                     "There was an Error Copying Voice Mail ", "saveVoiceMail");
}
