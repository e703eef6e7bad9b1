/*
 * Exercises the contacts, notes and voice memo viewers through a common set of test services. Each
 * test fills `data`, calls load(), and then checks what a viewer shows, asks, writes, opens or
 * puts on the clipboard. Exports and opens work on background workers and report back through the
 * dispatcher, so finish() has to come between starting one and checking its files, alerts or
 * sounds. Opened paths and the count of sounds add up within a test, while copyToComputer() clears
 * the alerts before each run.
 */
#include "OneListFixture.h"

#include "ViewerServices.h"

#include "personaldata/loaders/PersonalDataAudio.h"
#include "viewers/PersonalDataViewers.h"
#include "viewers/ui/AddressBookViewer.h"
#include "viewers/ui/ContactDetailsView.h"
#include "viewers/ui/NoteView.h"
#include "viewers/ui/NotesViewer.h"
#include "viewers/ui/VoiceMemoViewer.h"

#include "support/HangBound.h"
#include "support/QtPrinters.h"
#include "support/SpinUntil.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <set>

namespace {

// The memos' audio: written on a worker of its own, or not at all for the
// labels told to fail.
class FakeMemoAudio : public PersonalDataAudio {
public:
    explicit FakeMemoAudio(platform::Workers& workers) : m_workers(workers) {}

    // Audio work goes to the same Workers that finish() waits for, so a fetch still under way is
    // waited for just like an export.
    void runOnWorker(std::function<void()> work) override { m_workers.start("audio", std::move(work)); }
    QString getPathForVoiceMemo(const QBVoiceMemo&) override { return QString(); }
    QString getPathForVoiceMail(const QBVoiceMail&) override { return QString(); }
    bool saveMemo(const QBVoiceMemo& memo, const QString& path, QString& error) override
    {
        // Held for the whole save, so two saves on different workers cannot overlap.
        std::lock_guard lock(m_mutex);
        // A label listed in `failing` is turned down before the file is opened, so this failure
        // creates nothing at `path`.
        if (failing.count(memo.theLabel())) {
            error = "its audio could not be copied off the device";
            return false;
        }
        QFile file(path);
        // Writing no bytes counts as a failure too. The fixed prefix alone is 9 bytes, so a memo
        // without a label still gets a file with something in it.
        if (file.open(QIODevice::WriteOnly) && file.write("audio of " + memo.theLabel().toUtf8()) > 0)
            return true;
        error = file.errorString();
        return false;
    }
    bool saveVoiceMail(const QBVoiceMail&, const QString&, QString&) override { return false; }

    // Labels whose memos cannot be saved. saveMemo() reads the set on a worker and a test assigns
    // it without the mutex, so change it only while no worker is running, for instance after
    // finish().
    std::set<QString> failing;

private:
    platform::Workers& m_workers;
    std::mutex m_mutex;
};

// Holds the three viewers, registered with one PersonalDataViewers, and the helpers that drive
// them. The base classes are constructed before the members, which lets the member initialisers
// below use the inherited workers, exports, window, workspace and temp. They are also destroyed
// after the members.
class OneListViewers : public ::testing::Test, protected ViewerServices, protected OneListFixture {
protected:
    OneListViewers()
    {
        // Members are initialised before this body runs, so `notes` already exists when its page
        // template is written. The template therefore has to be read later than the viewer's
        // construction.
        temp.write("pages/note-view.html", "<body><!-- replace_note_content --></body>");
        viewers.setAddressBookViewer(&contacts);
        viewers.setNotesViewer(&notes);
        viewers.setVoiceMemoViewer(&memos);
        // The element type is spelled out because the three addresses have different types, from
        // which a plain braced list could not deduce a common one.
        for (QWidget* widget : std::initializer_list<QWidget*>{&contacts, &notes, &memos})
            widget->resize(900, 600);
        // An export into a folder that does not exist fails, so the target is made before a test
        // copies into it.
        QDir().mkpath(folder);
    }
    // A destructor's body runs before the members are destroyed, so workers and queued calls that
    // still refer to the viewers, `audio` or `data` are finished while those exist.
    ~OneListViewers() override { finish(); }

    // Waits until background work has ended and its results have arrived on this thread. The
    // dispatcher is run during the wait because a worker may need an answer from the main thread
    // before it can go on. A failed ASSERT leaves this function only; the calling test continues.
    void finish()
    {
        ASSERT_TRUE(dispatcher.runUntil([this] { return workers.running() == 0; }));
        ASSERT_TRUE(workers.waitForAll(testsupport::kHangBound));
        // A worker may post its last call just before it ends, after runUntil() stopped looking,
        // so the queue is emptied once more.
        dispatcher.runPending();
    }
    // Shows the current contents of `data` in `view`. Fill `data` first. Detaching before
    // attaching makes a repeated load start from an emptied viewer, and the pending calls are run
    // so that a test can check the rows straight away.
    void load(QBView view)
    {
        viewers.detachForLoad(view);
        viewers.attachAfterLoad(view, data);
        window.showView(view);
        dispatcher.runPending();
    }
    // Reads through the table's own model, so the values come in the order shown, with sorting and
    // search applied. Rows hidden by a search are absent.
    static QStringList column(const PersonalDataTableView* table, int column)
    {
        QStringList values;
        for (int row = 0; row < table->model()->rowCount(); ++row)
            values << table->model()->index(row, column).data().toString();
        return values;
    }
    QString read(const QString& path) const
    {
        QFile file(path);
        // The marker keeps a file that is missing or cannot be opened apart from one that exists
        // but is empty.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<none>");
    }
    // Flattens each alert to "message | details [buttons|checkbox]" so that one comparison covers
    // all its parts. An alert without a checkbox title ends in "|]", as in "[No,Yes|]".
    QStringList alerts() const
    {
        QStringList texts;
        for (const auto& alert : presenter.shown)
            texts << alert.messageText + " | " + alert.informativeText + " [" + alert.buttons.join(",") + "|" +
                         alert.checkboxTitle + "]";
        return texts;
    }
    // Copy to Computer into `folder`, the viewer's question (if any) answered with `scope`.
    void copyToComputer(QBPersonalDataViewer& viewer, CopyScope scope)
    {
        // Alerts of earlier runs are dropped, so that alerts() describes this run alone. The count
        // of sounds is kept, which is why later checks in a test still expect the 1 from an
        // earlier successful copy.
        presenter.shown.clear();
        copyInto(viewer, scope, folder);
        finish();
    }
    // The question Copy to Computer asks first, as "text [buttons]".
    static QString question(const QBPersonalDataViewer& viewer)
    {
        const CopyQuestion asked = viewer.copyQuestion();
        return asked.informativeText + " [" + asked.buttons.join(",") + "]";
    }

    // Declaration order matters from here on: `privateFolder`, `audio` and `runUntil` must be
    // initialised before the viewers that are built with them. Destruction goes the other way, so
    // `viewers`, which was given pointers to the three viewers, is destroyed before them, and
    // `data` after them.
    PersonalDataCollections data;
    QString folder = QString::fromStdString(temp.file("out"));
    QString privateFolder = QString::fromStdString(temp.file("private"));
    FakeMemoAudio audio{workers};
    // Keeps Qt's events flowing while it waits. It has no time limit, so the condition must come
    // true through those events or through another thread.
    const std::function<void(const std::function<bool()>&)> runUntil = [](const std::function<bool()>& done) {
        while (!done())
            QCoreApplication::processEvents();
    };
    AddressBookViewer contacts{{exports, window, workspace, privateFolder, runUntil}};
    NotesViewer notes{{exports, window, workspace, privateFolder, runUntil},
                      QString::fromStdString(temp.file("pages"))};
    VoiceMemoViewer memos{{exports, window, workspace, privateFolder, runUntil}, audio};
    PersonalDataViewers viewers;
};

TEST_F(OneListViewers, ContactsListSearchSortAndPanelKeepTheChosenContact)
{
    iOSContactProperty phone = line(iOSContactProperty::Phone, "", "555-0100");
    data.addressBookContactsArray = {contact("Ann", {phone}, "Knows <b>HTML</b>"), contact("Bob"), contact("Cleo")};
    EXPECT_EQ(contacts.tableView()->model()->rowCount(), 0);
    load(QBView::AddressBook);
    EXPECT_EQ(column(contacts.tableView(), 1), QStringList({"Ann", "Bob", "Cleo"}));

    contacts.tableView()->selectRow(0);
    EXPECT_EQ(contacts.detailsView()->shownName(), "Ann");
    EXPECT_EQ(contacts.detailsView()->shownLines(), QStringList({": 555-0100"}));
    EXPECT_EQ(contacts.detailsView()->shownNote(), "Knows <b>HTML</b>");

    // Sorting moves Ann to the end, still chosen; a search keeps her chosen where she is shown.
    contacts.tableView()->horizontalHeader()->sectionClicked(1);
    // sectionClicked is the header's own signal, emitted here in place of a mouse click. The
    // second click reverses the order the first one gave, which takes Ann from row 0 to row 2.
    contacts.tableView()->horizontalHeader()->sectionClicked(1);
    EXPECT_EQ(column(contacts.tableView(), 1), QStringList({"Cleo", "Bob", "Ann"}));
    EXPECT_EQ(contacts.tableView()->selectedRowNumbers(), QList<int>({2}));
    search(contacts, "an");
    EXPECT_EQ(column(contacts.tableView(), 1), QStringList({"Ann"}));
    // Row numbers count the rows shown. Ann was row 2 of three and is now row 0 of one, so the
    // selection has to follow the contact and not the number.
    EXPECT_EQ(contacts.tableView()->selectedRowNumbers(), QList<int>({0}));
    search(contacts, "b");
    // A single letter does not filter: "b" brings back all three rows in their sorted order,
    // although Ann has no "b" in her name. Her details must stay through the change.
    EXPECT_EQ(column(contacts.tableView(), 1), QStringList({"Cleo", "Bob", "Ann"}));
    EXPECT_EQ(contacts.detailsView()->shownName(), "Ann");

    // A new load empties the panel first.
    viewers.detachForLoad(QBView::AddressBook);
    EXPECT_EQ(contacts.detailsView()->shownName(), "");
    EXPECT_EQ(contacts.tableView()->model()->rowCount(), 0);
}

TEST_F(OneListViewers, AContactsLinesFollowItsNameWithoutAGap)
{
    iOSContactProperty phone;
    phone.label = "Work";
    phone.value = "(415) 555-0175";
    data.addressBookContactsArray = {contact("Bayview Books", {phone}, "Open on Sundays")};
    contacts.resize(900, 700);
    contacts.show();
    load(QBView::AddressBook);
    contacts.tableView()->selectRow(0);
    ContactDetailsView* panel = contacts.detailsView();
    // Positions mean nothing until the window has been laid out, so the test waits for a visible
    // panel of real height before it measures.
    ASSERT_TRUE(testsupport::spinUntil([panel] { return panel->isVisible() && panel->height() > 400; }));
    QCoreApplication::processEvents();
    // Finds the first visible label with exactly this text, or null. Hidden labels are passed over
    // because their positions would not describe what the user sees.
    const auto labelWith = [panel](const QString& text) -> QLabel* {
        for (QLabel* label : panel->findChildren<QLabel*>())
            if (label->isVisible() && label->text() == text)
                return label;
        return nullptr;
    };
    QLabel* name = labelWith("Bayview Books");
    QLabel* line = labelWith("Work");
    ASSERT_TRUE(name && line);
    // The header is taken to reach at least 80 pixels down, even if the name ends higher. With a
    // name ending at 60, the first line may start at up to 80 + 40 = 120; with one ending at 95,
    // at up to 135.
    const int headerBottom = std::max(name->mapTo(panel, QPoint(0, name->height())).y(), 80);
    const int lineTop = line->mapTo(panel, QPoint(0, 0)).y();
    // Without this check a line drawn above the name would pass the limit below, since its gap
    // would be negative.
    EXPECT_GT(lineTop, name->mapTo(panel, QPoint(0, 0)).y());
    EXPECT_LE(lineTop - headerBottom, 40);
}

TEST_F(OneListViewers, ContactsCopyAsksWhatThenWritesOneCardFileAndAsksBeforeReplacing)
{
    data.addressBookContactsArray = {contact("Ann"), contact("Bob"), contact("Cleo")};
    load(QBView::AddressBook);
    contacts.tableView()->selectRow(1);
    EXPECT_EQ(contacts.copyQuestion().kind, CopyQuestion::Kind::SelectedOrDisplayed);
    EXPECT_EQ(question(contacts),
              "What would you like to copy? [Cancel,Only selected contacts,All displayed contacts]");
    EXPECT_EQ(contacts.copyRequestTitle(), "Copy Contacts");
    // Row 1 is Bob, and a single chosen contact gives the file its name.
    copyToComputer(contacts, CopyScope::Selection); // "Only selected contacts"
    EXPECT_TRUE(read(folder + "/Bob.vcf").contains("FN;CHARSET=utf-8:Bob"));
    EXPECT_EQ(window.copyEndedSounds, 1);

    // Again: the file is there, "No" (two buttons only) keeps it and plays nothing.
    QFile::remove(folder + "/Bob.vcf");
    temp.write("out/Bob.vcf", "old");
    // No answer is queued for this run, so the presenter's default reply is used. The test depends
    // on that reply being "No".
    copyToComputer(contacts, CopyScope::Selection);
    ASSERT_EQ(alerts().size(), 1);
    EXPECT_EQ(alerts()[0],
              "Confirm file replace | A file with the same name 'Bob.vcf' already exists at this location. "
              "Would you like to replace it ? [No,Yes|]");
    EXPECT_EQ(read(folder + "/Bob.vcf"), "old");
    // Still the 1 from the first copy: a declined replacement adds no sound.
    EXPECT_EQ(window.copyEndedSounds, 1);

    // "All displayed contacts" after a search: the one shown is named after itself.
    QFile::remove(folder + "/Bob.vcf");
    search(contacts, "bo");
    copyToComputer(contacts, CopyScope::AllDisplayed); // "All displayed contacts"
    EXPECT_TRUE(read(folder + "/Bob.vcf").contains("BEGIN:VCARD"));
    search(contacts, "");
    copyToComputer(contacts, CopyScope::AllDisplayed);
    // Three contacts share one file under the general name, with one card each, so the opening
    // lines of the cards are counted.
    EXPECT_EQ(read(folder + "/All Contacts.vcf").count("BEGIN:VCARD"), 3);
}

TEST_F(OneListViewers, AContactWithoutACardIsReportedNotWrittenEmpty)
{
    // Built by hand with a display name and nothing else, so that there is no card to write.
    auto bare = std::make_shared<QBAddressBookContact>();
    bare->setDisplayName("Ghost/Rider");
    data.addressBookContactsArray = {bare};
    load(QBView::AddressBook);
    contacts.tableView()->selectRow(0);
    copyToComputer(contacts, CopyScope::Selection);
    // The slash would otherwise split the path into a folder and a file. "Ghost/Rider" therefore
    // becomes "Ghost-Rider", both in the file name looked for here and in the alert below.
    EXPECT_FALSE(QFileInfo::exists(folder + "/Ghost-Rider.vcf"));
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].messageText, "Copying Contact Error");
    EXPECT_TRUE(presenter.shown[0].informativeText.contains("Ghost-Rider.vcf: "));
    EXPECT_EQ(window.copyEndedSounds, 0);
}

TEST_F(OneListViewers, ContactOpensFromItsOwnTemporaryCard)
{
    data.addressBookContactsArray = {contact("Ann"), contact("Bob")};
    load(QBView::AddressBook);
    contacts.openRecords();
    finish();
    EXPECT_TRUE(workspace.opened.isEmpty()) << "nothing chosen, nothing opened";
    contacts.tableView()->selectRow(0);
    // Opening the same contact twice must lead to the same path both times, so the temporary card
    // is reused and no numbered copies pile up.
    for (int time = 0; time < 2; ++time) {
        contacts.openRecords();
        finish();
    }
    ASSERT_EQ(workspace.opened.size(), 2);
    EXPECT_EQ(workspace.opened[0], privateFolder + "/Open/Ann.vcf");
    EXPECT_EQ(workspace.opened[1], workspace.opened[0]);
    EXPECT_TRUE(read(workspace.opened[0]).contains("Ann"));
    EXPECT_TRUE(presenter.shown.empty());
    EXPECT_EQ(window.copyEndedSounds, 0);
}

TEST_F(OneListViewers, NotesShowTheChosenNoteAndExportOneTextEach)
{
    data.notesArray = {note("Trip", "<div>Pack the <b>tent</b></div>", 1368000000),
                       note("Trip", "<div>Second trip</div>", 1367000000), note("Empty", "", 1366000000)};
    load(QBView::Notes);
    EXPECT_EQ(column(notes.tableView(), 1), QStringList({"Trip", "Trip", "Empty"}));
    // The expected texts are in UTC: 1368000000 seconds after the Unix epoch is 8 May 2013,
    // 08:00:00. In another time zone, local times would not match them.
    EXPECT_EQ(column(notes.tableView(), 2),
              QStringList({"05/08/13 08:00:00", "04/26/13 18:13:20", "04/15/13 04:26:40"}));
    notes.tableView()->selectRow(0);
    EXPECT_EQ(notes.noteView()->toPlainText(), "Pack the tent");
    // A note without a page shows nothing rather than the note before it.
    notes.tableView()->selectRow(2);
    EXPECT_EQ(notes.noteView()->toPlainText(), "");

    // Both notes named "Trip" arrive; the empty one is reported, not written.
    notes.tableView()->selectAll();
    EXPECT_EQ(notes.copyQuestion().kind, CopyQuestion::Kind::None);
    EXPECT_EQ(notes.copyRequestTitle(), "Copy Notes");
    copyToComputer(notes, CopyScope::Selection);
    EXPECT_EQ(read(folder + "/Note _Trip_.txt"), "Date: 05/08/13 08:00:00\n\n\nPack the tent");
    // The second note with the same title is written beside the first under a number, so neither
    // text is lost.
    EXPECT_TRUE(read(folder + "/Note _Trip_ (2).txt").endsWith("Second trip"));
    EXPECT_FALSE(QFileInfo::exists(folder + "/Note _Empty_.txt"));
    // The one alert is the error for "Empty", which also shows that the second "Trip" raised no
    // question about replacing the first.
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].messageText, "Copying Notes Error");
    // Two files were written, but one failure is enough to keep the closing sound from playing.
    EXPECT_EQ(window.copyEndedSounds, 0);

    // Opening the two notes opens both, each from a file of its own.
    notes.tableView()->clearSelection();
    // Select with Rows adds a whole row to the selection. Calling selectRow() twice could leave
    // only the second note chosen.
    notes.tableView()->selectionModel()->select(notes.tableView()->model()->index(0, 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    notes.tableView()->selectionModel()->select(notes.tableView()->model()->index(1, 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    notes.openRecords();
    finish();
    ASSERT_EQ(workspace.opened.size(), 2);
    EXPECT_NE(workspace.opened[0], workspace.opened[1]);
    EXPECT_TRUE(read(workspace.opened[1]).endsWith("Second trip"));
}

TEST_F(OneListViewers, NotesExportAsksPerFileWithApplyToAll)
{
    data.notesArray = {note("A", "<div>a</div>"), note("B", "<div>b</div>"), note("C", "<div>c</div>")};
    load(QBView::Notes);
    // Files for A and B exist beforehand and none for C, so without "Apply to all" this export
    // would ask twice.
    temp.write("out/Note _A_.txt", "old a");
    temp.write("out/Note _B_.txt", "old b");
    notes.tableView()->selectAll();
    presenter.answers = {{1, true}}; // "Yes" to all
    copyToComputer(notes, CopyScope::Selection);
    // A single alert for two existing files shows that the first answer was carried over to the
    // second.
    ASSERT_EQ(alerts().size(), 1);
    EXPECT_TRUE(alerts()[0].endsWith("[No,Yes,Cancel|Apply to all]"));
    EXPECT_TRUE(read(folder + "/Note _B_.txt").endsWith("b"));
    EXPECT_EQ(window.copyEndedSounds, 1);
}

TEST_F(OneListViewers, ANoteShowsItsOwnTextAndPicturesAndLoadsNothingFromTheComputer)
{
    // Makes a 40 x 40 picture of one colour in memory. PNG is lossless, so its pixels can later be
    // counted by exact colour.
    const auto pngOf = [](Qt::GlobalColor colour) {
        QImage image(40, 40, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    };
    const QByteArray red = pngOf(Qt::red);
    const std::string outside = temp.write("secret/red.png", red.toStdString());
    // The same red picture also lies in the folder that `notes` was given for its pages, so a bare
    // file name resolved against that folder would find it.
    temp.write("pages/red.png", red.toStdString());
    const std::string fifo = temp.file("secret/fifo.png");
    // Opening a FIFO for reading blocks until a writer appears, so a viewer that tried to load
    // this picture would hang.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The addresses try different routes: a file URL, an absolute path, a path relative to the
    // pages folder, a bare name, a web address, the FIFO and an endless device. Red marks pictures
    // that exist on the disk, green the one embedded in the note itself.
    const QString html = QString("<div>Shopping list</div>"
                                 "<img src=\"file://%1\"><img src=\"%1\"><img src=\"../secret/red.png\">"
                                 "<img src=\"red.png\"><img src=\"http://127.0.0.1:9/red.png\">"
                                 "<img src=\"%2\"><img src=\"/dev/zero\">"
                                 "<img src=\"data:image/png;base64,%3\">")
                             .arg(QString::fromStdString(outside), QString::fromStdString(fifo),
                                  QString::fromLatin1(pngOf(Qt::green).toBase64()));
    data.notesArray = {note("List", html.toStdString())};
    notes.show();
    load(QBView::Notes);
    notes.tableView()->selectRow(0);
    EXPECT_TRUE(notes.noteView()->toPlainText().startsWith("Shopping list"));
    // RGB32 makes the pixels fully opaque, so they can be compared exactly with qRgb(), whose
    // alpha is 255.
    const QImage shown = notes.noteView()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int reds = 0, greens = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb pixel = shown.pixel(x, y);
            reds += pixel == qRgb(255, 0, 0);
            greens += pixel == qRgb(0, 255, 0);
        }
    EXPECT_EQ(reds, 0);
    // The exact count, 1600, means that the picture is drawn once, in full and unscaled. It
    // assumes a device pixel ratio of 1; at 2 the grab would hold 80 x 80 = 6400 green pixels.
    EXPECT_EQ(greens, 40 * 40); // the picture the note carries
}

TEST_F(OneListViewers, ANoteReadsNoStyleSheetAndShowsTheTextAfterItsTags)
{
    // The sheet would paint the background of each div red, so a single red pixel is enough to
    // show that it was loaded.
    const std::string sheet = temp.write("secret/red.css", "div { background-color: #ff0000 }");
    const std::string fifo = temp.file("secret/fifo.css");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const QString html = QString("<style>@import url(\"file://%1\"); @import url(\"%2\");</style>"
                                 "<div>Before the link</div><link rel=\"stylesheet\" type=\"text/css\" href=\"%1\">"
                                 "<div>After the link</div>")
                             .arg(QString::fromStdString(sheet), QString::fromStdString(fifo));
    data.notesArray = {note("Styled", html.toStdString())};
    notes.show();
    load(QBView::Notes);
    QTableView* list = notes.tableView();
    // A FIFO without a writer would block the window that opens it; should
    // that come back, the alarm ends the test instead of the whole run.
    ::alarm(static_cast<unsigned>(std::chrono::duration_cast<std::chrono::seconds>(testsupport::kHangBound).count()));
    // The click goes through the table's ordinary mouse handling, so the note is rendered inside
    // this call, between setting the alarm and clearing it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 1)).center());
    ::alarm(0);
    // The link tag has no closing tag. Leaving it out must not swallow the text that follows.
    EXPECT_EQ(notes.noteView()->toPlainText(), "Before the link\nAfter the link");
    const QImage shown = notes.noteView()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int reds = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            reds += shown.pixel(x, y) == qRgb(255, 0, 0);
    EXPECT_EQ(reds, 0);
}

TEST_F(OneListViewers, NotesCopyWithNothingChosenSaysSoAndWritesNothing)
{
    data.notesArray = {note("A", "<div>a</div>")};
    load(QBView::Notes);
    // The window only says so: it collects nothing and asks for no folder.
    EXPECT_EQ(notes.copyQuestion().kind, CopyQuestion::Kind::NothingSelected);
    // Notes offer a single "OK" here, while voice memos in the same state offer to copy all of
    // them.
    EXPECT_EQ(question(notes), "You haven't selected a note to copy, please make a selection first [OK]");
    EXPECT_TRUE(QDir(folder).isEmpty());
}

TEST_F(OneListViewers, MemosCopyAllWhenNoneIsChosenAndCancelEndsWithoutSound)
{
    data.allVoiceMemos = {memo("Lecture", 1367920864), memo("", 1368000000), memo("Idea", 1368100000)};
    load(QBView::VoiceMemo);
    EXPECT_EQ(column(memos.tableView(), 3), QStringList({"Lecture", "", "Idea"}));
    search(memos, "lec");
    EXPECT_EQ(memos.copyQuestion().kind, CopyQuestion::Kind::AllRecords);
    EXPECT_EQ(question(memos), "No voice memo selected. Would you like to copy all ? [Yes,Cancel]");
    EXPECT_EQ(memos.copyRequestTitle(), "Copy Voice Memos");
    copyToComputer(memos, CopyScope::AllRecords); // "Yes": every memo, not only the shown one
    // entryList() sorts by name, so this is not the order of the list. Times are in UTC with
    // hyphens for slashes and colons: 1367920864 becomes 05-07-13 10-01-04.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files),
              QStringList({"Voice Memo - 05-08-13 08-00-00.m4a", "Voice Memo - Idea - 05-09-13 11-46-40.m4a",
                           "Voice Memo - Lecture - 05-07-13 10-01-04.m4a"}));
    EXPECT_EQ(read(folder + "/Voice Memo - Idea - 05-09-13 11-46-40.m4a"), "audio of Idea");
    EXPECT_EQ(window.copyEndedSounds, 1);

    // All three are there: "Yes" to the first, "Cancel" at the second ends the run, no sound.
    search(memos, "");
    presenter.answers = {{1, false}, {2, false}};
    copyToComputer(memos, CopyScope::AllRecords);
    // The third file exists as well, but the cancel at the second ends the run before it is asked
    // about.
    EXPECT_EQ(alerts().size(), 2);
    // Unchanged since the first copy, so the cancelled run added no sound.
    EXPECT_EQ(window.copyEndedSounds, 1);
}

TEST_F(OneListViewers, MemoOpensOnlyTheFirstChosenAndAFailedFetchOpensNothing)
{
    data.allVoiceMemos = {memo("Lecture", 1367920864), memo("Idea", 1368100000), memo("Song", 1368200000)};
    load(QBView::VoiceMemo);
    memos.tableView()->selectAll();
    memos.openRecords();
    finish();
    ASSERT_EQ(workspace.opened.size(), 1);
    EXPECT_EQ(read(workspace.opened[0]), "audio of Lecture");
    EXPECT_FALSE(window.loadingSheet().shown);

    // The memo's audio cannot be had: an alert, and neither an empty path nor the previous file opens.
    audio.failing = {"Idea"};
    // selectRow() replaces the earlier selection of all three, so the memo that fails is the first
    // chosen one.
    memos.tableView()->selectRow(1);
    memos.openRecords();
    finish();
    // Still the one entry from the first open; the failed fetch added none.
    EXPECT_EQ(workspace.opened.size(), 1);
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].messageText, "There was an Error Copying Voice Memo ");
    // The loading sheet has to go away after a failure as well, or it would stay over the window.
    EXPECT_FALSE(window.loadingSheet().shown);
    EXPECT_EQ(window.copyEndedSounds, 0);
}

} // namespace

namespace {

TEST_F(OneListViewers, EditCopyPutsTheChosenRecordsOnTheClipboard)
{
    data.addressBookContactsArray = {contact("Ann"), contact("Bob")};
    data.notesArray = {note("Trip", "<div>Pack the tent</div>"), note("List", "<div>Milk</div>")};
    data.allVoiceMemos = {memo("Lecture", 1367920864, 7), memo("", 1368000000)};
    // The three viewers are loaded before any copy, so each case works on a viewer while the
    // others hold records too.
    for (const QBView view : {QBView::AddressBook, QBView::Notes, QBView::VoiceMemo})
        load(view);
    // Pairs each viewer with text found in its second record only, since row 1 is the one chosen
    // below.
    struct Case {
        OneListViewer* viewer;
        QString expected;
    } cases[] = {
        {&contacts, "FN;CHARSET=utf-8:Bob"},
        {&notes, "Milk"},
        {&memos, "00:00:05\t05/08/13 08:00:00\t"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.viewer->canCopy());
        c.viewer->tableView()->selectRow(1);
        ASSERT_TRUE(c.viewer->canCopy());
        c.viewer->copy();
        const QString copied = QGuiApplication::clipboard()->text();
        // The clipboard is shared between the cases. Text left by the previous viewer would lack
        // this one's expected text and fail here.
        EXPECT_TRUE(copied.contains(c.expected)) << copied.toStdString();
        // These words belong to the first records, so finding one would mean that more than the
        // chosen row was copied.
        EXPECT_FALSE(copied.contains("Ann") || copied.contains("Trip") || copied.contains("Lecture"));
    }
}

} // namespace
