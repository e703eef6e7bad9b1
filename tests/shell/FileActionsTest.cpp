#include "../browser/BrowserTestSupport.h"
#include "shell/QBFileActions.h"
#include "uibase/FileActionsDeviceModel.h"

#include "platform/Workers.h"
#include "support/FileActionsFakes.h"
#include "support/HangBound.h"
#include "support/QtPrinters.h"
#include "support/ShellServices.h"
#include "uibase/NoMediaLibrary.h"
#include "viewers/QBPersonalDataViewer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMimeDatabase>

namespace {

using Node = FileActionsBrowser::Node;
using testsupport::FakeFileActionsBrowser;

using RecordingDevice = testsupport::RecordingFileActionsDevice;

// Only counts the requests to look for an iPod, so that a refresh can be checked by number.
class CountingLibrary : public NoMediaLibrary {
public:
    void detectiPod() override { ++detections; }
    int detections = 0;
};

// One request for the name sheet, with its fields in the order of the signal's arguments. The
// defaulted equality lets a whole list of sheets be compared in one assertion.
struct Sheet {
    QString title;
    QString prompt;
    QString text;
    bool operator==(const Sheet&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Sheet. Without it a failed comparison would print the object's raw bytes.
void PrintTo(const Sheet& sheet, std::ostream* out)
{
    *out << '{' << sheet.title.toStdString() << " | " << sheet.prompt.toStdString() << " | " << sheet.text.toStdString()
         << '}';
}

// Names used below but not declared here, such as window, presenter, defaults and dispatcher, come
// from the ShellServices base. Bases are constructed before members, so these already exist when
// actions is built from them.
class FileActions : public ::testing::Test, protected testsupport::ShellServices<> {
protected:
    FileActions()
    {
        // The shared instance is a plain pointer to a member of this fixture, so the destructor
        // has to take it back before the library is destroyed.
        iPodHandler::setSharedInstance(&library);
        defaults.setBool("veryFirstLaunch", false);
        defaults.setBool("displayAlertForDeletingItem", true);
        // The request is only written down and nothing answers it. A test acts as the user by
        // calling endSheet() or cancel() itself.
        QObject::connect(&window, &QBInterfaceHandler::inputSheetRequested,
                         [this](const QString& title, const QString& prompt, const QString& text) {
                             sheets.push_back({title, prompt, text});
                         });
        // Closings are counted apart from openings, so a test can tell a sheet that stayed up from
        // one that was dismissed.
        QObject::connect(&window, &QBInterfaceHandler::inputSheetClosed, [this] { ++sheetClosings; });
    }
    ~FileActions() override
    {
        // The wait comes first because a running job may still use the members that are about to
        // be destroyed.
        finishWorkers();
        iPodHandler::setSharedInstance(nullptr);
    }

    // This returns void because ASSERT_TRUE leaves the function with a plain return, which also
    // rules out using it directly in the destructor. If the wait runs out of time, the test fails
    // and the pending calls are not run.
    void finishWorkers()
    {
        ASSERT_TRUE(workers.waitForAll(testsupport::kHangBound));
        // This runs after the wait, so that whatever the jobs queued on the dispatcher is already
        // there to be run.
        dispatcher.runPending();
    }
    // Runs what the change of view has queued, so that the action under test starts from a settled
    // window.
    void show(QBView view)
    {
        window.showView(view);
        dispatcher.runPending();
    }
    // Replaces the earlier selection rather than adding to it. The column goes back to 0 unless it
    // is given.
    void select(QList<Node> nodes, int column = 0)
    {
        browser.selected = std::move(nodes);
        browser.column = column;
    }
    // The alerts shown, as "title: text".
    QStringList alerts() const
    {
        QStringList shown;
        for (const platform::AlertRequest& alert : presenter.shown)
            shown << alert.messageText + QStringLiteral(": ") + alert.informativeText;
        return shown;
    }
    // Gives an empty string when the log cannot be opened, so a log that was never written shows
    // up as a failed contains() check.
    QString errorLog() const
    {
        QFile file(logs.logsFile());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    CountingLibrary library;
    platform::Workers workers;
    testsupport::FileActionsFakes fakes;
    // These references are bound in declaration order, so fakes must stay above them.
    FakeFileActionsBrowser& browser = fakes.browser;
    testsupport::FakeShortcuts& shortcuts = fakes.shortcuts;
    testsupport::ScriptedOpenPanel& openPanel = fakes.openPanel;
    testsupport::RecordingInfoWindows& infoWindows = fakes.infoWindows;
    RecordingDevice device;
    // Declared after everything it is given, so it is built last of these and destroyed before
    // them.
    QBFileActions actions{{window, browser, device, shortcuts, openPanel, infoWindows, presenter, alertManager,
                           failures, defaults, workers}};
    std::vector<Sheet> sheets;
    int sheetClosings = 0;
};

// The second value is true for a folder. The two dots in beach.2013.jpg matter: they show that
// only the last extension is dropped where a name is offered without one.
const Node kFile{"/Photos/beach.2013.jpg", false};
const Node kOtherFile{"/notes.txt", false};
const Node kFolder{"/DCIM/100APPLE", true};
const Node kOtherFolder{"/Books", true};

// The tick box counts apart from the button. In the row "several, No, box ticked" nothing is
// deleted, yet the setting still goes from true to false.
TEST_F(FileActions, DeleteAsksUnlessSwitchedOffAndTheBoxSwitchesItOffWhateverTheAnswer)
{
    struct Case {
        const char* name;
        bool confirmation;
        QList<Node> selection;
        // The second value of the response says whether the box was ticked.
        platform::AlertResponse answer; // button 0 "Yes", 1 "No"
        QStringList alerts;
        QStringList deleted;
        bool confirmationAfter;
    };
    // The wording depends on the number of selected items, and the space before the question mark
    // is part of the expected text.
    const QString one = QStringLiteral("Delete item: Are you sure you want to delete selected item ?");
    const QString several = QStringLiteral("Delete items: Are you sure you want to delete selected items ?");
    // With the question switched off, both items are deleted in a single call and no alert
    // appears. With nothing selected, the alert only informs, so the device is not called and the
    // setting stays as it was.
    const Case cases[] = {
        {"switched off",
         false,
         {kFolder, kFile},
         {},
         {},
         {"deleteItems(/DCIM/100APPLE|/Photos/beach.2013.jpg)"},
         false},
        {"one, Yes", true, {kFile}, {0, false}, {one}, {"deleteItems(/Photos/beach.2013.jpg)"}, true},
        {"one, Yes, box ticked", true, {kFile}, {0, true}, {one}, {"deleteItems(/Photos/beach.2013.jpg)"}, false},
        {"several, No", true, {kFolder, kFile}, {1, false}, {several}, {}, true},
        {"several, No, box ticked", true, {kFolder, kFile}, {1, true}, {several}, {}, false},
        {"nothing selected",
         true,
         {},
         {},
         {"Items Selection: You haven't selected an item to delete, please make a selection first"},
         {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        presenter.shown.clear();
        presenter.answers = {c.answer};
        defaults.setBool("displayAlertForDeletingItem", c.confirmation);
        select(c.selection);
        // The device's record is not cleared between rows, so mid(before) picks out this row's
        // calls. The first row makes one call, so the second starts at 1.
        const qsizetype before = device.calls().size();

        actions.deleteFromDevice();
        finishWorkers();
        EXPECT_EQ(alerts(), c.alerts);
        EXPECT_EQ(device.calls().mid(before), c.deleted);
        EXPECT_EQ(defaults.boolForKey("displayAlertForDeletingItem"), c.confirmationAfter);
        // Only the real question must have the two buttons, the critical style and a tick box. The
        // alert about an empty selection is not held to this.
        if (c.confirmation && !c.selection.isEmpty()) {
            EXPECT_EQ(presenter.shown.at(0).buttons, (QStringList{"Yes", "No"}));
            EXPECT_EQ(presenter.shown.at(0).style, platform::AlertRequest::Style::Critical);
            EXPECT_FALSE(presenter.shown.at(0).checkboxTitle.isEmpty());
        }
    }
}

// Both the folder and the reload follow from the selection: a selected folder supplies its own
// path and the browser's column, while no selection means the device's root and column 0.
TEST_F(FileActions, NewFolderGoesIntoTheSelectedFolderOrThePlacesRootAndReloadsItsColumn)
{
    struct Case {
        const char* name;
        QString root;
        QList<Node> selection;
        // The column the browser reports, as opposed to the one expected in the reload. The first
        // row sets 3 but expects 0, because nothing is selected there.
        int selectedColumn;
        QString created;
        int column;
        QString path;
    };
    // The expected paths also cover joining: "/" and "Holiday" give "/Holiday" with a single
    // slash, while "/Quenbar" gives "/Quenbar/Holiday".
    const Case cases[] = {
        {"root /", "/", {}, 3, "createFolderOnDevice(/,Holiday)", 0, "/Holiday"},
        {"another root", "/Quenbar", {}, 0, "createFolderOnDevice(/Quenbar,Holiday)", 0, "/Quenbar/Holiday"},
        {"a selected folder",
         "/",
         {kFolder},
         1,
         "createFolderOnDevice(/DCIM/100APPLE,Holiday)",
         1,
         "/DCIM/100APPLE/Holiday"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device.root = c.root;
        select(c.selection, c.selectedColumn);
        sheets.clear();
        browser.reloads.clear();
        const qsizetype before = device.calls().size();
        actions.createFolder();
        ASSERT_EQ(sheets, (std::vector<Sheet>{{"New Folder", "Please choose a name :", ""}}));

        // An empty name leaves the sheet up and does nothing.
        const int closings = sheetClosings;
        actions.endSheet("New Folder", QString());
        EXPECT_EQ(sheetClosings, closings);
        EXPECT_TRUE(browser.reloads.empty());

        actions.endSheet("New Folder", "Holiday");
        EXPECT_EQ(sheetClosings, closings + 1);
        // There is no wait here, so the folder must have been created and the reload requested by
        // the time endSheet() returns. The empty name before it must have left no call either,
        // since before was taken ahead of both.
        EXPECT_EQ(device.calls().mid(before), QStringList{c.created});
        // Stops the test here if there is no reload, because the next line reads the first one.
        ASSERT_EQ(browser.reloads.size(), 1u);
        EXPECT_EQ(browser.reloads[0],
                  (QVariantMap{{"action", "CreateFolder"}, {"column", c.column}, {"path", c.path}}));
    }
    EXPECT_TRUE(presenter.shown.empty());
}

// The refusal comes when the action is called, before a name is asked for, so no sheet may open.
TEST_F(FileActions, NewFolderRefusesAFileOrSeveralFolders)
{
    select({kFolder, kOtherFolder});
    actions.createFolder();
    select({kFile});
    actions.createFolder();
    // A file in the selection outranks the number of items: this pair gets the message about
    // files, not the one about choosing a single folder.
    select({kFile, kFolder});
    actions.createFolder();
    EXPECT_TRUE(sheets.empty());
    const QString inAFile = QStringLiteral("Folder Creation Location: You cannot create a folder in a file, please "
                                           "choose a folder instead or deselect everything to create a folder at the "
                                           "root location.");
    EXPECT_EQ(alerts(), (QStringList{"New Folder: Please select a single folder or none if you wish to create a folder "
                                     "at the root level.",
                                     inAFile, inAFile}));
}

// endSheet() is told which action to finish by the sheet's title, so the title a sheet opens with
// must be the one handed back with the name.
TEST_F(FileActions, TheNameSheetOpensWithThePromptAndTextOfItsActionAndItsOKActsOnTheName)
{
    // Two items are selected on purpose: renaming and adding a shortcut take just the first, the
    // file.
    select({kFile, kFolder});
    shortcuts.row = FileActionsShortcuts::Row{"Beach", "Shortcuts", QBBookmark::Key{1, "", "/Photos"}};
    struct Case {
        // A pointer to the action that opens the sheet, so that one loop can serve all three.
        void (QBFileActions::*open)();
        Sheet sheet;
        QStringList deviceCalls;
        QStringList shortcutCalls;
    };
    // Renaming offers the full name, beach.2013.jpg, while a new shortcut is offered beach.2013,
    // without the last extension. Editing starts from the title of the chosen shortcut row instead
    // of the browser's selection.
    const Case cases[] = {
        {&QBFileActions::rename,
         {"File Renaming", "Please choose another name :", "beach.2013.jpg"},
         {"renameFile(/Photos/beach.2013.jpg,Sand)"},
         {}},
        {&QBFileActions::addBookMark,
         {"New BookMark", "Please choose a name for your new Shortcut :", "beach.2013"},
         {},
         {"add(/Photos/beach.2013.jpg,file,Sand)"}},
        {&QBFileActions::editBookMark, {"Edit BookMark", "Please choose a new name :", "Beach"}, {}, {"edit(Sand)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sheet.title.toStdString());
        sheets.clear();
        shortcuts.calls.clear();
        const qsizetype before = device.calls().size();
        (actions.*c.open)();
        ASSERT_EQ(sheets, std::vector<Sheet>{c.sheet});
        actions.endSheet(c.sheet.title, "Sand");
        // Both records are compared in each row, which also proves that a rename leaves the
        // shortcuts alone and that shortcut actions do not reach the device.
        EXPECT_EQ(device.calls().mid(before), c.deviceCalls);
        EXPECT_EQ(shortcuts.calls, c.shortcutCalls);
    }
    EXPECT_EQ(sheetClosings, 3);
    EXPECT_TRUE(presenter.shown.empty());

    // A sheet of no action does nothing; Cancel only closes.
    actions.endSheet("Something Else", "Sand");
    actions.cancel();
    // One more than the three closings above, for the two calls together.
    EXPECT_EQ(sheetClosings, 4);
    // The single call is the rename from the first row of the table.
    EXPECT_EQ(device.calls().size(), 1);
    EXPECT_TRUE(browser.reloads.empty());
}

// Each action must refuse before it opens anything, which is why the sheets, info windows and
// panel requests all have to be empty at the end.
TEST_F(FileActions, ActionsWithoutASelectionSayWhatTheyNeed)
{
    select({});
    actions.rename();
    actions.addBookMark();
    actions.getFileInfo();
    actions.copyToMac();
    EXPECT_EQ(alerts(), (QStringList{"Rename: Please select a file or folder to rename.",
                                     "Add Shortcut: Please select a file or folder to add a Shortcut.",
                                     "Get Info: Please select a file or folder before to Get Info.",
                                     "Items Selection: You haven't selected an item to copy, please make a selection "
                                     "first"}));
    EXPECT_TRUE(sheets.empty());
    EXPECT_TRUE(infoWindows.shown.empty());
    EXPECT_TRUE(openPanel.requests.empty());
}

TEST_F(FileActions, ShortcutActionsOnlyActOnARowUnderShortcuts)
{
    using Row = FileActionsShortcuts::Row;
    // None of these has "Shortcuts" as its second value or carries a key. The last one is the
    // heading itself, whose title is "Shortcuts" but which is not a shortcut.
    const std::optional<Row> notShortcuts[] = {
        std::nullopt,
        Row{"Media", "", std::nullopt},
        Row{"Root", "File System", std::nullopt},
        Row{"Shortcuts", "", std::nullopt},
    };
    for (const std::optional<Row>& row : notShortcuts) {
        SCOPED_TRACE(row ? row->title.toStdString() : "no row");
        shortcuts.row = row;
        presenter.shown.clear();
        actions.editBookMark();
        actions.deleteBookMark();
        EXPECT_EQ(alerts(), (QStringList{"Edit Shortcut: Please select a Shortcut to edit its name.",
                                         "Delete Shortcut: You haven't selected a Shortcut to delete."}));
    }
    EXPECT_TRUE(sheets.empty());
    EXPECT_TRUE(shortcuts.calls.isEmpty());

    // Deleting asks nothing.
    presenter.shown.clear();
    // The recorded call spells out the whole key, number, application and path, joined by colons,
    // so a mix-up in any of the three would show.
    shortcuts.row = Row{"Beach", "Shortcuts", QBBookmark::Key{3, "com.example.app", "/Documents/beach"}};
    actions.deleteBookMark();
    EXPECT_EQ(shortcuts.calls, QStringList{"delete(3:com.example.app:/Documents/beach)"});
    EXPECT_TRUE(presenter.shown.empty());
}

TEST_F(FileActions, GetInfoDescribesTheFirstSelectedItem)
{
    // The description of a text file comes from the MIME database of the machine running the test,
    // so the expected value is looked up instead of written down. If the type is missing there,
    // "Unknown" is expected.
    const QMimeType text = QMimeDatabase().mimeTypeForName(QStringLiteral("text/plain"));
    struct Case {
        Node node;
        QString kind;
        QString name;
        QString imageName;
        QString fileType;
    };
    // A folder named Reading.txt is still shown as a folder, without a file type, although its
    // name loses the ending. The leading dot of .profile does not start an extension, so the name
    // stays whole. An unrecognised ending is still passed on as the icon's file type.
    const Case cases[] = {
        {{"/Books/Reading.txt", true}, "Folder", "Reading", "Folder32X32", ""},
        {{"/Photos/beach.qbzzunknown", false}, "Unknown", "beach", "", "qbzzunknown"},
        {{"/Makefile", false}, "Unknown", "Makefile", "", ""},
        {{"/.profile", false}, "Unknown", ".profile", "", ""},
        {{"/notes.txt", false}, text.isValid() ? text.comment() : QStringLiteral("Unknown"), "notes", "", "txt"},
    };
    // A missing creation date must come out as empty text and not as an error.
    device.creation = std::nullopt;
    device.modification = QStringLiteral("03/04/13 10:11:12");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node.absolutePath.toStdString());
        // kFile follows as a second item to show that only the first one is described.
        select({c.node, kFile});
        infoWindows.shown.clear();
        actions.getFileInfo();
        ASSERT_EQ(infoWindows.shown.size(), 1u);
        const InfoWindowPresenter::Info& info = infoWindows.shown[0];
        EXPECT_EQ(info.kindText, c.kind);
        EXPECT_EQ(info.nameText, c.name);
        EXPECT_EQ(info.pathText, c.node.absolutePath);
        EXPECT_EQ(info.creationText, QString());
        EXPECT_EQ(info.modificationDateText, QStringLiteral("03/04/13 10:11:12"));
        EXPECT_EQ(info.iconImageName, c.imageName);
        EXPECT_EQ(info.iconFileType, c.fileType);
    }
    EXPECT_TRUE(presenter.shown.empty());
}

TEST_F(FileActions, AFailedGetInfoIsReportedLoggedAndHidesTheLoadingSheet)
{
    select({kFile});
    device.failDates = true;
    // The loading sheet is put up first, as otherwise finding it hidden at the end would prove
    // nothing.
    window.showLoading(false, QStringLiteral("Loading"), true);
    actions.getFileInfo();
    dispatcher.runPending();
    EXPECT_TRUE(infoWindows.shown.empty());
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].messageText, QStringLiteral("Get File Info Error"));
    // Only the fixed parts of the message are compared, because the details and the call stack
    // between and after them are not fixed by the test.
    EXPECT_TRUE(presenter.shown[0].informativeText.startsWith(
        QStringLiteral("Reason :no date for /Photos/beach.2013.jpg\n Dic:")));
    EXPECT_TRUE(presenter.shown[0].informativeText.contains(QStringLiteral("\n CallStacksArray:")));
    EXPECT_FALSE(window.isLoadingShown());
    EXPECT_TRUE(errorLog().contains(QStringLiteral("Error in getFileInfo")));
}

// What a refresh does depends on the current view: the browser reloads, the six data views
// reconnect the device, the iPod view looks for an iPod again and the camera view loads its
// photos.
TEST_F(FileActions, RefreshReReadsWhatTheViewShows)
{
    show(QBView::Browser);
    actions.refresh();
    EXPECT_EQ(browser.refreshes, 1);

    for (QBView view :
         {QBView::Sms, QBView::CallHistory, QBView::AddressBook, QBView::Notes, QBView::VoiceMail, QBView::VoiceMemo}) {
        show(view);
        // Cleared first, so that the flag found set below can only come from refresh().
        window.setForRefresh(false);
        const qsizetype before = device.calls().size();
        actions.refresh();
        EXPECT_TRUE(window.forRefresh());
        EXPECT_EQ(device.calls().mid(before), QStringList{"connectToProperPartition"});
    }

    show(QBView::IPod);
    actions.refresh();
    EXPECT_EQ(library.detections, 1);

    // Lives only in this test while actions belongs to the fixture, so the pointer is withdrawn
    // before the end.
    browsertest::CountingPhotos photos;
    actions.setPhotos(&photos);
    show(QBView::Camera);
    actions.refresh();
    EXPECT_EQ(photos.loads, 1);

    show(QBView::Help);
    actions.refresh();
    // The counts are the same as before the help view was refreshed, so that refresh did nothing.
    EXPECT_EQ(browser.refreshes, 1);
    EXPECT_EQ(library.detections, 1);
    EXPECT_EQ(photos.loads, 1);
    actions.setPhotos(nullptr);
    // One call for each of the six data views, and none from the browser, iPod, camera or help
    // views.
    EXPECT_EQ(device.calls().size(), 6);
}

TEST_F(FileActions, OpenStopAndUndoMove)
{
    show(QBView::Browser);
    actions.openFileOnDeviceFromAllSources();
    show(QBView::Sms);
    actions.openFileOnDeviceFromAllSources();
    // Only the browser view passed the request on to the browser. The second call, made in the Sms
    // view, did not add to the count.
    EXPECT_EQ(browser.opens, 1);

    actions.stopCopying();
    EXPECT_TRUE(window.stopCopying());

    // The items are given by where they are now, and the folder is where they go back to, so the
    // undo is an ordinary move from /B to /A.
    device.undoItems = {"/B/a.txt", "/B/c"};
    device.undoFolder = "/A";
    // Enabled beforehand so that finding the menu item disabled afterwards is the work of
    // undoMove().
    window.setUndoMoveEnabled(true);
    actions.undoMove();
    EXPECT_FALSE(window.isMenuEnabled(QBInterfaceHandler::MenuItem::UndoMove));
    EXPECT_EQ(device.calls(), (QStringList{"stopCopying", "moveFiles(/B/a.txt|/B/c,/A)"}));

    // Refused while the device is busy: the move can still be undone later.
    device.refuseMoves = true;
    window.setUndoMoveEnabled(true);
    actions.undoMove();
    EXPECT_TRUE(window.isMenuEnabled(QBInterfaceHandler::MenuItem::UndoMove));
}

TEST_F(FileActions, CopyToComputerAsksForAFolderAndCopiesTheSelectionIntoIt)
{
    show(QBView::Browser);
    defaults.setString("lastPositionForOpenPanel", "/home/ada/Before");
    select({kFile, kFolder});
    actions.copyToMac();
    ASSERT_EQ(openPanel.requests.size(), 1u);
    // This reference is read only until the next copyToMac(), which adds a request and may move
    // the stored ones.
    const OpenPanelPresenter::Request& panel = openPanel.requests[0];
    EXPECT_EQ(panel.title, QStringLiteral("Copy To Folder"));
    EXPECT_EQ(panel.message, QStringLiteral("Copy To Folder"));
    EXPECT_EQ(panel.prompt, QStringLiteral("Save"));
    EXPECT_TRUE(panel.canChooseDirectories);
    EXPECT_FALSE(panel.canChooseFiles);
    EXPECT_FALSE(panel.allowsMultipleSelection);
    EXPECT_TRUE(panel.canCreateDirectories);
    EXPECT_EQ(panel.startFolder, QStringLiteral("/home/ada/Before"));

    // Cancelled: nothing is copied and the start folder stays.
    openPanel.end(false, {});
    finishWorkers();
    EXPECT_TRUE(device.calls().isEmpty());
    EXPECT_EQ(defaults.stringForKey("lastPositionForOpenPanel"), QStringLiteral("/home/ada/Before"));

    actions.copyToMac();
    openPanel.end(true, {"/home/ada/Dest"});
    finishWorkers();
    // The whole record is compared, not just its end, so the cancelled attempt above must have
    // left no call behind.
    EXPECT_EQ(device.calls(),
              QStringList{"copyFilesFromDevice(Array=[/Photos/beach.2013.jpg|/DCIM/100APPLE],Path=/home/ada/Dest)"});
    EXPECT_EQ(defaults.stringForKey("lastPositionForOpenPanel"), QStringLiteral("/home/ada/Dest"));

    // Views whose copies the program does not have ask for nothing.
    show(QBView::Sms);
    actions.copyToMac();
    // Still the two requests made in the browser view, so the Sms view opened no third panel.
    EXPECT_EQ(openPanel.requests.size(), 2u);
    EXPECT_TRUE(presenter.shown.empty());
}

// A personal-data viewer whose question, records and export the test sets.
class ScriptedViewer : public QBPersonalDataViewer {
public:
    void searchForString(const QString&) override {}
    void detachTables() override {}
    void attachTables() override {}
    void openRecords() override { ++opens; }
    QString copyRequestTitle() const override { return QStringLiteral("Copy Things"); }
    CopyQuestion copyQuestion() const override { return question; }
    // Notes the scope even when it reports that there is nothing to copy, so a test can see that
    // the viewer was asked although no folder was.
    bool collectForCopy(CopyScope scope) override
    {
        collected.push_back(scope);
        return somethingToCopy;
    }
    void writeCollectedToFolder(const QString& folder) override { written << folder; }

    CopyQuestion question;
    bool somethingToCopy = true;
    std::vector<CopyScope> collected;
    QStringList written;
    int opens = 0;
};

// The steps build on each other: the viewer's question becomes an alert, the button picks a scope,
// the viewer collects for that scope, and only if it found something does the panel open. The
// chosen folder then goes back to the viewer to be written to.
TEST_F(FileActions, OnAViewerCopyAsksItsQuestionThenExportsWhatTheAnswerCollectsAndOpenOpensItsRecords)
{
    using Kind = QBPersonalDataViewer::CopyQuestion::Kind;
    using Scope = QBPersonalDataViewer::CopyScope;
    struct Case {
        const char* what;
        Kind kind;
        // The index of the button pressed, whose meaning depends on the kind: 0 cancels a
        // SelectedOrDisplayed question but agrees to an AllRecords one.
        int answer;
        bool somethingToCopy;
        std::vector<Scope> collected;
        bool folderAsked;
    };
    const Case cases[] = {
        {"no question", Kind::None, 0, true, {Scope::Selection}, true},
        {"only selected", Kind::SelectedOrDisplayed, 1, true, {Scope::Selection}, true},
        {"all displayed", Kind::SelectedOrDisplayed, 2, true, {Scope::AllDisplayed}, true},
        {"cancelled", Kind::SelectedOrDisplayed, 0, true, {}, false},
        {"all records", Kind::AllRecords, 0, true, {Scope::AllRecords}, true},
        {"all records cancelled", Kind::AllRecords, 1, true, {}, false},
        {"nothing selected", Kind::NothingSelected, 0, true, {}, false},
        {"nothing to copy", Kind::None, 0, false, {Scope::Selection}, false},
    };
    ScriptedViewer viewer;
    // Only the notes view has a viewer here. The callback holds a reference to a local variable,
    // so it has to be removed before this test returns.
    actions.setViewers([&viewer](QBView view) { return view == QBView::Notes ? &viewer : nullptr; });
    show(QBView::Notes);
    defaults.setString("lastPositionForOpenPanel", "/home/ada/Before");
    for (const Case& c : cases) {
        viewer.question = {
            c.kind,
            QStringLiteral("What would you like to copy?"),
            {QStringLiteral("Cancel"), QStringLiteral("Only selected"), QStringLiteral("All displayed")}};
        viewer.somethingToCopy = c.somethingToCopy;
        viewer.collected.clear();
        viewer.written.clear();
        presenter.shown.clear();
        presenter.answers = {{c.answer, false}};
        openPanel.requests.clear();
        actions.copyToMac();

        // No question means no alert, whereas NothingSelected does show one and then stops without
        // collecting.
        ASSERT_EQ(presenter.shown.size(), c.kind == Kind::None ? 0u : 1u) << c.what;
        if (c.kind != Kind::None) {
            const platform::AlertRequest& alert = presenter.shown[0];
            EXPECT_EQ(alert.messageText, "Copy to Computer") << c.what;
            EXPECT_EQ(alert.informativeText, viewer.question.informativeText) << c.what;
            EXPECT_EQ(alert.buttons, viewer.question.buttons) << c.what;
            // Return copies the selection, Escape cancels.
            const bool selectedOrDisplayed = c.kind == Kind::SelectedOrDisplayed;
            EXPECT_EQ(alert.defaultButton, selectedOrDisplayed ? 1 : 0) << c.what;
            EXPECT_EQ(alert.escapeButton, selectedOrDisplayed ? std::optional<int>(0) : std::nullopt) << c.what;
        }
        EXPECT_EQ(viewer.collected, c.collected) << c.what;
        // Asserted, not just expected, because the lines below end the panel and read its last
        // request.
        ASSERT_EQ(openPanel.isOpen(), c.folderAsked) << c.what;
        if (c.folderAsked) {
            EXPECT_EQ(openPanel.requests.back().title, "Copy Things") << c.what;
            openPanel.end(true, {"/home/ada/Out"});
            EXPECT_EQ(viewer.written, QStringList{"/home/ada/Out"}) << c.what;
            EXPECT_EQ(defaults.stringForKey("lastPositionForOpenPanel"), "/home/ada/Out") << c.what;
            // Put back so that the next row has to store the folder itself instead of passing on
            // this row's value.
            defaults.setString("lastPositionForOpenPanel", "/home/ada/Before");
        }
    }

    // The notes view is still showing, so the same command that opens a file in the browser view
    // opens the viewer's records here.
    actions.openFileOnDeviceFromAllSources();
    EXPECT_EQ(viewer.opens, 1);
    actions.setViewers({});
}

TEST_F(FileActions, CopyToDeviceUploadsIntoTheOneSelectedFolderOrThePlacesRoot)
{
    struct Case {
        const char* name;
        QList<Node> selection;
        // Empty when the upload should go ahead. The loop uses this to choose between checking the
        // refusal and ending the panel.
        QString alert;
        QString copied;
    };
    const QString intoAFile = QStringLiteral("Copy to Device: You cannot copy a file in a file, please select a folder "
                                             "or deselect everything to copy at the root level");
    const QString severalFolders = QStringLiteral("Copy to Device: Please choose a single folder, or deselect "
                                                  "everything to copy at the root level");
    // A file anywhere in the selection decides the message: two folders followed by a file get the
    // one about files, while two folders alone get the one about choosing a single folder.
    const Case cases[] = {
        {"no selection", {}, {}, "copyFilesToDevice(Array=[/home/ada/a.txt|/home/ada/Trip],Path=/Quenbar)"},
        {"one folder", {kFolder}, {}, "copyFilesToDevice(Array=[/home/ada/a.txt|/home/ada/Trip],Path=/DCIM/100APPLE)"},
        {"one file", {kFile}, intoAFile, {}},
        {"folders, then a file", {kFolder, kOtherFolder, kFile}, intoAFile, {}},
        {"several folders", {kFolder, kOtherFolder}, severalFolders, {}},
    };
    device.root = "/Quenbar";
    defaults.setString("lastPositionForOpenPanel", "/home/ada/Before");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        select(c.selection);
        presenter.shown.clear();
        openPanel.requests.clear();
        const qsizetype before = device.calls().size();
        actions.copyToDevice();
        if (!c.alert.isEmpty()) {
            EXPECT_EQ(alerts(), QStringList{c.alert});
            EXPECT_FALSE(openPanel.isOpen());
            continue;
        }
        ASSERT_EQ(openPanel.requests.size(), 1u);
        const OpenPanelPresenter::Request& panel = openPanel.requests[0];
        EXPECT_EQ(panel.title, QStringLiteral("Copy To Device"));
        EXPECT_EQ(panel.prompt, QStringLiteral("Save"));
        // Unlike the panel for copying to the computer, this one accepts files and several items
        // at once.
        EXPECT_TRUE(panel.canChooseFiles && panel.canChooseDirectories && panel.allowsMultipleSelection);
        EXPECT_EQ(panel.startFolder, QStringLiteral("/home/ada/Before"));
        openPanel.end(true, {"/home/ada/a.txt", "/home/ada/Trip"});
        finishWorkers();
        EXPECT_EQ(device.calls().mid(before), QStringList{c.copied});
        // An upload never moves where the panel starts.
        EXPECT_EQ(defaults.stringForKey("lastPositionForOpenPanel"), QStringLiteral("/home/ada/Before"));
        EXPECT_TRUE(presenter.shown.empty());
    }
}

TEST_F(FileActions, AFailureAtTheEndOfThePanelIsReportedAsACopyingError)
{
    select({});
    actions.copyToDevice();
    // Set only after the panel has opened, so that copyToDevice() succeeds and the failure strikes
    // when the panel ends. With nothing selected, the root is needed at that moment as the
    // destination.
    device.failRootPath = true;
    openPanel.end(true, {"/home/ada/a.txt"});
    finishWorkers();
    // The error comes before the upload starts, so the device must not have been asked to copy
    // anything.
    EXPECT_TRUE(device.calls().isEmpty());
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].messageText, QStringLiteral("Copying File Error"));
    EXPECT_TRUE(presenter.shown[0].informativeText.startsWith(QStringLiteral("Reason :no place is open")));
    EXPECT_TRUE(errorLog().contains(QStringLiteral("Error in didEndSaveSheet")));
}

} // namespace
