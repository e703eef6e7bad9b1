#include "viewers/ui/VoiceMailViewer.h"
#include "viewers/QBVoiceMailTableViewDataSource.h"

#include "ViewerWidgetFixture.h"

#include "personaldata/RecordFunctions.h"
#include "personaldata/loaders/PersonalDataAudio.h"
#include "personaldata/loaders/RecordObjectsBuilder.h"
#include "platform/AtomicFile.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdlib>
#include <mutex>

namespace {

using VoiceMailSource = QBVoiceMailTableViewDataSource;
using VoiceMailTable = VoiceMailSource::Table;

// Voicemails as the loader hands them over: newest first, callers by name.
PersonalDataCollections voiceMails()
{
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    setFormattedDateLocale("C");
    struct VoiceMail {
        const char* name;
        const char* sender;
        std::int64_t date; // 0: undated
    };
    const VoiceMail rows[] = {
        {"Ann", "+1 555 0101", 1345989780}, // 08/26/12 14:03:00
        {"Bob", "+44 20 7946 0000", 1345989840},
        {"Ann", "+1 555 0101", 1345989900},
        {"Ann", "+1 555 0101", 1345989900}, // the same second as the one before
        {"Dan/Eve", "0612345678", 0},
    };
    iOSDBParser::Records<iOSVoiceMail> records;
    std::int64_t id = 0;
    for (const VoiceMail& row : rows) {
        auto voiceMail = std::make_shared<iOSVoiceMail>();
        voiceMail->id = ++id;
        voiceMail->contactName = row.name;
        voiceMail->sender = row.sender;
        voiceMail->date = row.date;
        records.push_back(voiceMail);
    }
    PersonalDataCollections data;
    RecordObjectsBuilder::buildVoiceMails(records, data);
    return data;
}

// The audio of a voicemail is "audio <id>", fetched on a worker; voicemails of
// the callers in `failing` cannot be fetched.
class FakeVoiceMailAudio : public PersonalDataAudio {
public:
    explicit FakeVoiceMailAudio(platform::Workers& workers) : m_workers(workers) {}

    void runOnWorker(std::function<void()> work) override { m_workers.start("audio", std::move(work)); }
    QString getPathForVoiceMemo(const QBVoiceMemo&) override { return {}; }
    QString getPathForVoiceMail(const QBVoiceMail&) override { return {}; }
    bool saveMemo(const QBVoiceMemo&, const QString&, QString&) override { return false; }
    bool saveVoiceMail(const QBVoiceMail& voiceMail, const QString& path, QString& error) override
    {
        std::lock_guard lock(m_mutex);
        if (failing.contains(voiceMail.contactName())) {
            error = "its audio could not be copied off the device (not in the backup)";
            return false;
        }
        const std::string audio = "audio " + std::to_string(voiceMail.theId().value_or(0));
        std::string why;
        if (platform::writeFileAtomically(path.toStdString(), audio.data(), audio.size(), &why))
            return true;
        error = QString::fromStdString(why);
        return false;
    }

    QStringList failing;

private:
    platform::Workers& m_workers;
    std::mutex m_mutex;
};

TEST(VoiceMailLogic, CollectingAndFileNames)
{
    const PersonalDataCollections data = voiceMails();
    VoiceMailSource source;
    const auto ids = [&source](VoiceMailTable table, const QList<int>& rows) {
        QList<std::int64_t> ids;
        for (const auto& voiceMail : source.addToDraggedObjectsFromTableView(table, rows))
            ids << voiceMail->theId().value_or(0);
        return ids;
    };

    // Nothing loaded: no rows, not even "All".
    EXPECT_EQ(source.selection().correspondentRowCount(), 0);
    source.selection().setRecords(data.allVoiceMails, data.allVoiceMailContacts);
    EXPECT_EQ(source.selection().correspondentName(2), "Bob");

    // Callers: All, Ann, Bob, Dan/Eve. "All" first collects every caller's voicemails.
    EXPECT_EQ(ids(VoiceMailTable::Correspondents, {0, 2}).size(), 5);
    EXPECT_EQ(ids(VoiceMailTable::Correspondents, {2}), QList<std::int64_t>({2}));
    EXPECT_EQ(ids(VoiceMailTable::Correspondents, {3, 2}), QList<std::int64_t>({2, 5}));
    EXPECT_TRUE(ids(VoiceMailTable::Correspondents, {}).isEmpty());
    EXPECT_EQ(ids(VoiceMailTable::VoiceMails, {1, 0, 9}).size(), 2);

    // "555" under "All": the callers whose name or number holds it.
    source.selection().search("555");
    EXPECT_EQ(source.selection().displayed().size(), 3u);
    source.selection().search("5");
    EXPECT_EQ(source.selection().displayed().size(), 5u);

    const auto& all = data.allVoiceMails;
    const auto byId = [&all](std::int64_t id) {
        return *std::find_if(all.begin(), all.end(), [id](const auto& v) { return v->theId() == id; });
    };
    EXPECT_EQ(VoiceMailSource::fileName(*byId(1)), "Voicemail - Ann on 08.26.12 14:03:00.amr");
    EXPECT_EQ(VoiceMailSource::fileName(*byId(5)), "Voicemail - Dan/Eve on No Date.amr");
}

class VoiceMailViewerTest : public ::testing::Test, protected ViewerWidgetFixture {
protected:
    VoiceMailViewerTest()
    {
        viewers.setVoiceMailViewer(&viewer);
        viewer.resize(900, 500);
        load(QBView::VoiceMail, data);
    }
    ~VoiceMailViewerTest() override { finish(); }

    QString read(const QString& path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<none>");
    }
    // Copy to Computer into `out` with the voicemail rows selected (none: "Yes", copy all).
    void copy(const QList<int>& rows, const QString& out)
    {
        viewer.voiceMailTableView()->clearSelection();
        for (const int row : rows)
            viewer.voiceMailTableView()->selectionModel()->select(viewer.voiceMailTableView()->model()->index(row, 0),
                                                                  QItemSelectionModel::Select |
                                                                      QItemSelectionModel::Rows);
        const bool all = rows.isEmpty();
        EXPECT_EQ(viewer.copyQuestion().kind, all ? CopyQuestion::Kind::AllRecords : CopyQuestion::Kind::None);
        copyInto(viewer, all ? CopyScope::AllRecords : CopyScope::Selection, out);
        finish();
    }
    QStringList replaceQuestions() const
    {
        QStringList shown;
        for (const auto& alert : presenter.shown)
            if (alert.messageText == "Confirm file replace")
                shown << alert.buttons.join(",") + "|" + alert.checkboxTitle;
        return shown;
    }

    PersonalDataCollections data = voiceMails();
    FakeVoiceMailAudio audio{workers};
    VoiceMailViewer viewer{widgetServices(), audio};
};

TEST_F(VoiceMailViewerTest, CopyAllWritesOneAudioFilePerVoiceMailUnderSafeDistinctNames)
{
    const QString out = folder("out");
    const CopyQuestion question = viewer.copyQuestion();
    EXPECT_EQ(question.informativeText, "No Voicemail selected. Would you like to copy all ?");
    EXPECT_EQ(question.buttons, QStringList({"Yes", "Cancel"}));
    EXPECT_EQ(viewer.copyRequestTitle(), "Copy Voicemail");
    copy({}, out);
    QStringList written = QDir(out).entryList(QDir::Files, QDir::Name);
    // Names a FAT or exFAT stick takes: no ":".
    EXPECT_EQ(written,
              QStringList({"Voicemail - Ann on 08.26.12 14-03-00.amr", "Voicemail - Ann on 08.26.12 14-05-00 (2).amr",
                           "Voicemail - Ann on 08.26.12 14-05-00.amr", "Voicemail - Bob on 08.26.12 14-04-00.amr",
                           "Voicemail - Dan-Eve on No Date.amr"}));
    EXPECT_EQ(read(out + "/Voicemail - Ann on 08.26.12 14-03-00.amr"), "audio 1");
    EXPECT_EQ(window.copyEndedSounds, 1);
}

TEST_F(VoiceMailViewerTest, ExistingFilesAskAndOnlyAFullRunSounds)
{
    const QString out = folder("out");
    // Rows: Ann 14:05 (3), Ann 14:05 (4), Bob 14:04, Ann 14:03, Dan/Eve.
    const QString bob = out + "/Voicemail - Bob on 08.26.12 14-04-00.amr";
    temp.write("out/Voicemail - Bob on 08.26.12 14-04-00.amr", "old");

    // Two voicemails, one there already: one question with Cancel and Apply to all;
    // "No" keeps the old file, writes the other and sounds.
    presenter.answers = {{0, false}};
    copy({2, 3}, out);
    EXPECT_EQ(replaceQuestions(), QStringList({"No,Yes,Cancel|Apply to all"}));
    EXPECT_EQ(read(bob), "old");
    EXPECT_EQ(read(out + "/Voicemail - Ann on 08.26.12 14-03-00.amr"), "audio 1");
    EXPECT_EQ(window.copyEndedSounds, 1);

    // A single voicemail over an existing file: "No" and "Yes" only.
    presenter.shown.clear();
    presenter.answers = {{1, false}};
    copy({2}, out);
    EXPECT_EQ(replaceQuestions(), QStringList({"No,Yes|"}));
    EXPECT_EQ(read(bob), "audio 2");
    EXPECT_EQ(window.copyEndedSounds, 2);

    // "Cancel" ends the whole run: nothing after it is written, no sound.
    presenter.shown.clear();
    presenter.answers = {{2, false}};
    copy({2, 4}, out);
    EXPECT_FALSE(QFileInfo::exists(out + "/Voicemail - Dan-Eve on No Date.amr"));
    EXPECT_EQ(window.copyEndedSounds, 2);

    // A voicemail whose audio cannot be fetched: the others are written, the failure alerted, no sound.
    presenter.shown.clear();
    audio.failing = {"Dan/Eve"};
    const QString other = folder("other");
    copy({2, 4}, other);
    EXPECT_TRUE(QFileInfo::exists(other + "/Voicemail - Bob on 08.26.12 14-04-00.amr"));
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].messageText, "There was an Error Copying Voice Mail ");
    EXPECT_NE(presenter.shown[0].informativeText.indexOf("Dan-Eve on No Date.amr: its audio could not be copied off "
                                                         "the device (not in the backup)"),
              -1)
        << presenter.shown[0].informativeText.toStdString();
    EXPECT_EQ(window.copyEndedSounds, 2);

    // A folder that cannot take files: one alert for the whole copy, each file with why.
    presenter.shown.clear();
    audio.failing.clear();
    const QString blocked = folder("blocked") + "/not-a-folder";
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    copy({2, 4}, blocked);
    ASSERT_EQ(presenter.shown.size(), 1u);
    const QString text = presenter.shown[0].informativeText;
    EXPECT_EQ(text.count("Not a directory"), 2) << text.toStdString();
    EXPECT_EQ(window.copyEndedSounds, 2);
}

TEST_F(VoiceMailViewerTest, OpeningPlaysTheVoiceMailJustFetchedAndNothingWhenTheFetchFails)
{
    viewer.voiceMailTableView()->selectRow(2);
    viewer.openRecords();
    finish();
    ASSERT_EQ(workspace.opened.size(), 1);
    EXPECT_TRUE(workspace.opened[0].endsWith("/Voicemail - Bob on 08.26.12 14-04-00.amr"));
    EXPECT_EQ(read(workspace.opened[0]), "audio 2");
    // Edit > Copy takes the row as the table shows it.
    viewer.copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "08/26/12 14:04:00\tBob\t\t+44 20 7946 0000");

    // Again: the file is replaced without a question.
    QFile::remove(workspace.opened[0]);
    QFile stale(workspace.opened[0]);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("stale");
    stale.close();
    viewer.openRecords();
    finish();
    EXPECT_TRUE(replaceQuestions().isEmpty());
    ASSERT_EQ(workspace.opened.size(), 2);
    EXPECT_EQ(read(workspace.opened[1]), "audio 2");
    EXPECT_EQ(window.copyEndedSounds, 0);

    // A fetch that fails opens nothing, not the previous file.
    audio.failing = {"Ann"};
    viewer.voiceMailTableView()->selectRow(0);
    viewer.openRecords();
    finish();
    EXPECT_EQ(workspace.opened.size(), 2);
    EXPECT_FALSE(presenter.shown.empty());

    // No voicemail selected: the callers' table opens nothing.
    viewer.voiceMailTableView()->clearSelection();
    viewer.openRecords();
    finish();
    EXPECT_EQ(workspace.opened.size(), 2);
}

TEST_F(VoiceMailViewerTest, ChoosingACallerShowsOnlyTheirsAndALostSelectionShowsNothing)
{
    EXPECT_EQ(column(*viewer.nameTableView(), 0), QStringList({"All", "Ann", "Bob", "Dan/Eve"}));
    EXPECT_EQ(column(*viewer.voiceMailTableView(), 2).size(), 5);
    search(viewer, "bob");
    viewer.nameTableView()->selectRow(1);
    EXPECT_EQ(window.searchText, "");
    EXPECT_EQ(column(*viewer.voiceMailTableView(), 2), QStringList({"Ann", "Ann", "Ann"}));
    viewer.nameTableView()->clearSelection();
    EXPECT_TRUE(column(*viewer.voiceMailTableView(), 2).isEmpty());
}

} // namespace
