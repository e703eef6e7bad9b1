// Reading 100,000 messages and 10,000 contacts with the device database reader,
// and the messages on into the viewer's tables, against the plain sqlite3 query
// of the same rows in the same run.

#include "LargeBackupFixtures.h"
#include "RawQueryBaseline.h"

#include "personaldata/iOSDBParser.h"
#include "personaldata/loaders/RecordObjectsBuilder.h"
#include "support/FakeDeviceDataAccess.h"
#include "support/FixtureDatabase.h"
#include "support/PersonalDataSchemas.h"
#include "support/TempDir.h"
#include "viewers/PersonalDataViewers.h"
#include "viewers/ViewerServices.h"
#include "viewers/ui/SmsViewer.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int kMessages = 100000;
constexpr int kChats = 500;
constexpr int kContacts = 10000;

const char* const kMessageStatement =
    "SELECT message.ROWID, handle.id, date, text, message.service, chat_handle_join.chat_id, NULL, NULL, 0, 0, "
    "date_read, LENGTH(attributedBody), attributedBody, NULL, NULL, date_delivered, is_from_me FROM message "
    "LEFT JOIN chat_message_join ON chat_message_join.message_id = message.ROWID "
    "INNER JOIN chat_handle_join ON chat_handle_join.chat_id = chat_message_join.chat_id "
    "LEFT JOIN handle ON handle.ROWID = chat_handle_join.handle_id";
const char* const kContactStatements[] = {
    "SELECT ABPerson.ROWID, First, Last, Middle, Organization, Department, Note, Kind, Birthday, JobTitle, "
    "Nickname, Prefix, Suffix, CreationDate, ModificationDate, DisplayName, data, LENGTH(data) AS photoLength "
    "FROM ABPerson LEFT JOIN AddressBookImagesDB.ABFullSizeImage ON ABFullSizeImage.record_id = ABPerson.ROWID "
    "WHERE IsPreferredName = 1",
    "SELECT ABMultiValue.UID, ABMultiValue.property, ABMultiValueLabel.value AS Label, ABMultiValue.value AS Value "
    "FROM ABMultiValue LEFT JOIN ABMultiValueLabel ON ABMultiValueLabel.ROWID = ABMultiValue.label "
    "ORDER BY ABMultiValue.record_id, ABMultiValue.property, ABMultiValue.identifier",
    "SELECT ABMultiValueEntryKey.value AS key, ABMultiValueEntry.value FROM ABMultiValueEntry "
    "LEFT JOIN ABMultiValueEntryKey ON ABMultiValueEntryKey.ROWID = ABMultiValueEntry.key",
};

// One backup holding a messages database and a large address book.
struct Backup {
    testsupport::TempDir dir;
    std::string messagesBook;

    Backup()
    {
        namespace schemas = testsupport::schemas;
        const std::string root = dir.file("backup/HomeDomain/Library/");
        {
            testsupport::FixtureDatabase sms(root + "SMS/sms.db");
            bench::fillMessages(sms, kMessages, kChats);
        }
        testsupport::FixtureDatabase(root + "AddressBook/AddressBookImages.sqlitedb").exec(schemas::kAddressBookImages);
        testsupport::FixtureDatabase book(root + "AddressBook/AddressBook.sqlitedb");
        bench::fillAddressBook(book, kContacts);
        std::filesystem::create_directories(dir.file("work"));
    }

    std::string path(const std::string& relative) const { return dir.file("backup/HomeDomain/Library/" + relative); }
};

Backup& backup()
{
    static Backup instance;
    return instance;
}

// Runs one read of the reader per iteration; `count` gives the records it holds.
template <class Count>
void readWithParser(benchmark::State& state, const std::string& kind, bool (iOSDBParser::*read)(bool), Count count)
{
    Backup& b = backup();
    testsupport::FakeDeviceDataAccess device(b.dir.file("backup"), b.dir.file("media"));
    iOSDBParser parser(&device, b.dir.file("work"), std::nullopt);
    bench::RunTimes runs(state);
    for (auto _ : state) {
        runs.time([&] {
            if (!(parser.*read)(false))
                state.SkipWithError(device.getLatestErrorMessage().c_str());
        });
        state.counters["rows"] = static_cast<double>(count(parser));
    }
    bench::reportRatio(state, kind, runs.steadySeconds());
    bench::reportPeakMemory(state);
}

// The messages only, read where they lie. The reader also copies sms.db and
// the address book out of the backup (about 5% of its time here) and checks
// that the address book's names it holds are still those of the copy (about 3%).
void BM_RawSqliteMessages(benchmark::State& state)
{
    bench::queryRaw(state, "messages", backup().path("SMS/sms.db"), &kMessageStatement, 1, "");
}

void BM_ReadMessages(benchmark::State& state)
{
    readWithParser(state, "messages", &iOSDBParser::getMessages,
                   [](const iOSDBParser& p) { return p.messages().size(); });
}

// Read, wrapped in the viewer's records and shown by the messages viewer, as a
// load does; "viewer_ms" is the viewer's part.
void BM_MessagesIntoViewer(benchmark::State& state)
{
    Backup& b = backup();
    testsupport::FakeDeviceDataAccess device(b.dir.file("backup"), b.dir.file("media"));
    iOSDBParser parser(&device, b.dir.file("work"), std::nullopt);
    ViewerServices services;
    SmsViewer viewer({services.exports,
                      services.window,
                      services.workspace,
                      QString::fromStdString(services.temp.file("private")),
                      {}});
    PersonalDataViewers viewers;
    viewers.setSmsViewer(&viewer);
    viewer.resize(900, 700);
    viewer.show();
    double viewerSeconds = 0;
    bench::RunTimes runs(state);
    for (auto _ : state) {
        runs.time([&] {
            if (!parser.getMessages(false))
                state.SkipWithError(device.getLatestErrorMessage().c_str());
            PersonalDataCollections data;
            RecordObjectsBuilder::buildMessages(parser.messages(), QString::fromStdString(b.dir.file("work")), data);
            const auto shown = std::chrono::steady_clock::now();
            viewers.detachForLoad(QBView::Sms);
            viewers.attachAfterLoad(QBView::Sms, data);
            QCoreApplication::processEvents();
            viewerSeconds += bench::secondsSince(shown);
        });
        state.counters["rows"] = static_cast<double>(viewer.messagesTableView()->model()->rowCount());
    }
    bench::reportRatio(state, "messages", runs.steadySeconds());
    state.counters["viewer_ms"] = 1000.0 * viewerSeconds / static_cast<double>(state.iterations());
    bench::reportPeakMemory(state);
}

// The three statements of the address book, read where it lies. The reader
// also copies both databases out of the backup (about 4% of its time here).
void BM_RawSqliteContacts(benchmark::State& state)
{
    char* attach = sqlite3_mprintf("ATTACH DATABASE %Q AS AddressBookImagesDB",
                                   backup().path("AddressBook/AddressBookImages.sqlitedb").c_str());
    const std::string statement = attach ? attach : "";
    sqlite3_free(attach);
    bench::queryRaw(state, "contacts", backup().path("AddressBook/AddressBook.sqlitedb"), kContactStatements, 3,
                    statement);
}

void BM_ReadContacts(benchmark::State& state)
{
    readWithParser(state, "contacts", &iOSDBParser::getContacts,
                   [](const iOSDBParser& p) { return p.contacts().size(); });
}

} // namespace

// Each plain query runs before the reader's run of the same rows, whose
// "x_raw" counter is then its time over the plain query's.
BENCHMARK(BM_RawSqliteMessages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ReadMessages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_MessagesIntoViewer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_RawSqliteContacts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ReadContacts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int main(int argc, char** argv)
{
    // The viewer's widgets need no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
