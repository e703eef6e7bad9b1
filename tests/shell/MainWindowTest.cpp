/*
 * Checks the real widgets of a QBWindow against the controller it is built on, which the fixture
 * calls window. State goes from the controller to the widgets, so many tests change the controller
 * and read the menus, toolbar and sheets. Input goes the other way: clicks and keys come out as
 * signals, controller calls or URLs recorded by the workspace. Tests that send keys first wait
 * until the window is active, since the window system grants the keyboard in its own time.
 */
#include "shell/QBAppDelegate.h"
#include "shell/QBInformationPages.h"
#include "shell/QBInterfaceHandler.h"
#include "shell/ui/NameSheet.h"
#include "shell/ui/QBCopyStepsWindow.h"
#include "shell/ui/QBWindow.h"
#include "uibase/EditTarget.h"

#include "support/QtPrinters.h"
#include "support/ShellServices.h"
#include "support/SpinUntil.h"

#include "platform/Paths.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTest>
#include <QTextBrowser>
#include <QToolBar>
#include <QTreeView>
#include <QWindow>

namespace {

// The shared services are a base class, so window, defaults and dispatcher are built before
// mainWindow, which takes two of them, and destroyed after it.
class MainWindowTest : public ::testing::Test, protected testsupport::ShellServices<> {
protected:
    // This body runs after mainWindow is built, so the preference counts for the views that the
    // tests show and not for building the window.
    MainWindowTest() { defaults.setBool(QStringLiteral("showToolBar"), true); }

    // Turns the toolbar's actions back into identifiers. The outer loop runs over the actions, so
    // the result has the order on screen, and an action without a known identifier is left out.
    QStringList toolbarIdentifiers() const
    {
        QStringList identifiers;
        for (QAction* action : mainWindow.toolBar()->actions())
            for (const QString& identifier : QBInterfaceHandler::toolbarIdentifiers())
                if (mainWindow.toolbarAction(identifier) == action)
                    identifiers << identifier;
        return identifiers;
    }

    QBWindow mainWindow{window, defaults};
};

TEST_F(MainWindowTest, ToolbarAndMenusMirrorTheController)
{
    EXPECT_EQ(toolbarIdentifiers(), QBInterfaceHandler::toolbarIdentifiers());
    window.showView(QBView::Sms);
    dispatcher.advance(300);
    // Compared with the controller's own list and not a fixed one, as the point is that the two
    // agree.
    EXPECT_EQ(toolbarIdentifiers(), window.toolbarItems());
    EXPECT_FALSE(mainWindow.menuAction(QBInterfaceHandler::MenuItem::Rename)->isEnabled());
    window.showView(QBView::Browser);
    dispatcher.advance(300);
    EXPECT_EQ(toolbarIdentifiers(), QBInterfaceHandler::toolbarIdentifiers());
    EXPECT_TRUE(mainWindow.menuAction(QBInterfaceHandler::MenuItem::Rename)->isEnabled());
}

TEST_F(MainWindowTest, LoadingSheetAndStopButton)
{
    mainWindow.show();
    window.showLoading(true, QStringLiteral("Copying, please wait..."), false);
    QBCopyStepsWindow* sheet = mainWindow.loadingSheet();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->findChild<QLabel*>()->text(), QStringLiteral("Copying, please wait..."));
    window.updateCopyIndicator(50, std::nullopt);
    const QProgressBar* bar = sheet->findChild<QProgressBar*>();
    // Half is tested without naming the bar's range, so the sheet may scale the value as it likes.
    EXPECT_EQ(bar->value() * 2, bar->maximum());

    int stops = 0;
    QObject::connect(&mainWindow, &QBWindow::stopCopyingRequested, [&] { ++stops; });
    QPushButton* stop = sheet->findChild<QPushButton*>();
    ASSERT_TRUE(stop->isVisible());
    // The click comes out as a signal of the main window, so whoever runs the copy needs no access
    // to the sheet.
    stop->click();
    EXPECT_EQ(stops, 1);

    window.hideLoading();
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(MainWindowTest, StatusLineAndNameSheet)
{
    window.setConnectStatusBox();
    // Looks through all labels of the status bar, so the test does not depend on which of them
    // carries the text.
    const QList<QLabel*> labels = mainWindow.statusBar()->findChildren<QLabel*>();
    QStringList texts;
    for (QLabel* label : labels)
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Looking for iPhone, iPod or iPad... Please plug it in !")));

    mainWindow.show();
    QStringList answers;
    QObject::connect(mainWindow.nameSheet(), &NameSheet::answered,
                     [&](const QString& title, const QString& text, bool ok) {
                         // Joins title, text and button into one string, so that the final
                         // comparison checks both answers and their order.
                         answers << QStringLiteral("%1|%2|%3").arg(title, text, ok ? "OK" : "Cancel");
                     });
    NameSheet* sheet = mainWindow.nameSheet();
    auto button = [sheet](QDialogButtonBox::StandardButton which) {
        return sheet->findChild<QDialogButtonBox*>()->button(which);
    };
    window.openInputSheet(QStringLiteral("File Renaming"), QStringLiteral("Please choose another name :"),
                          QStringLiteral("Holiday.jpg"));
    ASSERT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->prompt(), QStringLiteral("Please choose another name :"));
    QLineEdit* field = sheet->findChild<QLineEdit*>();
    // The proposed name is selected, so that typing replaces it.
    EXPECT_EQ(field->selectedText(), QStringLiteral("Holiday.jpg"));

    // OK answers and leaves the sheet to whoever acts on the name.
    field->setText(QStringLiteral("Summer.jpg"));
    button(QDialogButtonBox::Ok)->click();
    EXPECT_TRUE(sheet->isVisible());
    // Closing after OK is up to the receiver of the answer; Cancel further down closes the sheet
    // without this call.
    window.closeInputSheet();
    EXPECT_FALSE(sheet->isVisible());

    // The sheet is reused: each opening brings its own text.
    window.openInputSheet(QStringLiteral("New Folder"), QStringLiteral("Please choose a name :"), QString());
    EXPECT_EQ(field->text(), QString());
    button(QDialogButtonBox::Cancel)->click();
    EXPECT_FALSE(sheet->isVisible());
    // The title tells the receiver which question was answered. The empty middle part is the text
    // of the cancelled sheet.
    EXPECT_EQ(answers, (QStringList{"File Renaming|Summer.jpg|OK", "New Folder||Cancel"}));
}

// The window has the keyboard back once its sheets close, also after a
// loading sheet hidden before the window system had activated it.
TEST_F(MainWindowTest, TheKeyboardComesBackToTheWindowWhenItsSheetsClose)
{
    mainWindow.show();
    mainWindow.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&mainWindow));
    // Asks both the window level and the widget level of Qt, which can disagree for a moment, and
    // polls because activation arrives through the event loop.
    const auto keyboardOnTheWindow = [this] {
        return testsupport::spinUntil([this] {
            return QGuiApplication::focusWindow() == mainWindow.windowHandle() &&
                   QApplication::activeWindow() == &mainWindow;
        });
    };
    // A short copy's: shown and hidden in one turn of the event loop.
    window.showLoading(true, QStringLiteral("Copying, please wait..."), false);
    window.hideLoading();
    EXPECT_TRUE(keyboardOnTheWindow());

    // The name sheet takes it, in its field, and gives it back on Cancel.
    window.openInputSheet(QStringLiteral("New Folder"), QStringLiteral("Please choose a name :"), QString());
    NameSheet* sheet = mainWindow.nameSheet();
    // The sheet must be active before its focus is checked, and the wait gives the window system
    // time for that.
    ASSERT_TRUE(testsupport::spinUntil([sheet] { return QApplication::activeWindow() == sheet; }));
    EXPECT_EQ(QApplication::focusWidget(), sheet->findChild<QLineEdit*>());
    QTest::mouseClick(sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    EXPECT_TRUE(keyboardOnTheWindow());
}

TEST_F(MainWindowTest, SpaceOpensAndBackspaceOrDeleteDeletesUnlessTypingOrInTheLeftPane)
{
    // A view that would take Space for its selection.
    auto* files = new QListView;
    mainWindow.setViewWidget(QBView::Browser, files);
    mainWindow.show();
    mainWindow.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&mainWindow));
    QStringList keys;
    QObject::connect(&mainWindow, &QBWindow::openKeyPressed, [&] { keys << QStringLiteral("open"); });
    QObject::connect(&mainWindow, &QBWindow::deleteKeyPressed, [&] { keys << QStringLiteral("delete"); });
    // Sends the key to whatever has the focus after setFocus, which can be a focus proxy and not
    // the widget named.
    auto press = [](QWidget* widget, Qt::Key key) {
        widget->setFocus();
        QTest::keyClick(QApplication::focusWidget(), key);
    };

    press(files, Qt::Key_Space);
    press(files, Qt::Key_Backspace);
    press(files, Qt::Key_Delete);
    // Backspace and Delete both count as delete, so three keys give one open and two deletes.
    EXPECT_EQ(keys, (QStringList{"open", "delete", "delete"}));
    // File > Delete shows the key.
    EXPECT_EQ(mainWindow.menuAction(QBInterfaceHandler::MenuItem::Delete)->shortcut(), QKeySequence(Qt::Key_Delete));

    auto* search = mainWindow.toolBar()->findChild<QLineEdit*>();
    // Six more presses, three in each widget, must add nothing to the three recorded above.
    for (QWidget* widget : {static_cast<QWidget*>(search), static_cast<QWidget*>(mainWindow.leftPane())})
        for (Qt::Key key : {Qt::Key_Space, Qt::Key_Backspace, Qt::Key_Delete})
            press(widget, key);
    EXPECT_EQ(keys.size(), 3);
    // In the field the keys keep their usual work: Space types a blank, Backspace takes it away
    // and Delete finds nothing, which leaves the text empty.
    EXPECT_EQ(search->text(), QString());
}

// A view with items of its own for Edit > Select All and Copy.
class ItemsView : public QWidget, public EditTarget {
public:
    // A plain QWidget has no focus policy; this one can take the focus by Tab or click, as a list
    // does.
    ItemsView() { setFocusPolicy(Qt::StrongFocus); }
    bool canSelectAll() const override { return hasItems; }
    void selectAll() override { calls << QStringLiteral("selectAll"); }
    bool canCopy() const override { return hasItems; }
    void copy() override { calls << QStringLiteral("copy"); }
    // Answers both canSelectAll and canCopy. Changing it sends no signal, so refreshEditCommands
    // must be called afterwards.
    bool hasItems = true;
    QStringList calls;
};

TEST_F(MainWindowTest, SelectAllAndCopyActWhereThereIsSomethingAndLeaveTheirKeysToTablesAndFields)
{
    using MenuItem = QBInterfaceHandler::MenuItem;
    QAction* selectAll = mainWindow.menuAction(MenuItem::SelectAll);
    QAction* copy = mainWindow.menuAction(MenuItem::Copy);
    // Brings the controller into the Browser first, where it allows Copy, so that what the view
    // offers decides the rest.
    window.showView(QBView::Browser);
    dispatcher.advance(300);
    auto* view = new ItemsView;
    mainWindow.setViewWidget(QBView::Browser, view);
    mainWindow.show();
    mainWindow.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&mainWindow));

    // The view shown takes them while it has items.
    view->setFocus();
    mainWindow.refreshEditCommands();
    // Asserted first, because triggering a disabled action does nothing and the calls would be
    // missing for another reason.
    ASSERT_TRUE(selectAll->isEnabled() && copy->isEnabled());
    selectAll->trigger();
    copy->trigger();
    EXPECT_EQ(view->calls, (QStringList{"selectAll", "copy"}));
    view->hasItems = false;
    mainWindow.refreshEditCommands();
    EXPECT_FALSE(selectAll->isEnabled() || copy->isEnabled());

    // A text field keeps Ctrl+A, and the menu items act on it.
    auto* field = new QLineEdit;
    mainWindow.setViewWidget(QBView::Browser, field);
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("trip"));
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(field->selectedText(), QStringLiteral("trip"));
    // Clears what Ctrl+A selected, so the next selection can only come from the menu item.
    field->deselect();
    mainWindow.refreshEditCommands();
    selectAll->trigger();
    EXPECT_EQ(field->selectedText(), QStringLiteral("trip"));

    // So does a table that selects several rows.
    QStandardItemModel rows;
    for (const char* name : {"one", "two", "three"})
        rows.appendRow(new QStandardItem(QString::fromLatin1(name)));
    auto* table = new QListView;
    table->setModel(&rows);
    // A list view selects a single row by default, and then Ctrl+A could not take all three.
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    mainWindow.setViewWidget(QBView::Browser, table);
    table->setFocus();
    QTest::keyClick(table, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(table->selectionModel()->selectedRows().size(), 3);
    mainWindow.refreshEditCommands();
    copy->trigger();
    // The selected rows are copied one to a line, with no line break after the last.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("one\ntwo\nthree"));
    // Takes the table out of the window while its model still exists: rows is a local and goes at
    // the end of this test, before the window does.
    mainWindow.setViewWidget(QBView::Browser, new QWidget);
}

TEST_F(MainWindowTest, TheBrowsersContextMenuHoldsTheActionsForItsSelection)
{
    // A single item gets all seven actions. Three items lose Rename and Add Shortcut, which work
    // on one item, and an empty selection leaves New Folder alone.
    const std::pair<int, QStringList> cases[] = {
        {0, {"New Folder"}},
        {1, {"Open", "Copy to Computer", "Get Info", "Rename", "New Folder", "Delete", "Add Shortcut"}},
        {3, {"Open", "Copy to Computer", "Get Info", "New Folder", "Delete"}},
    };
    mainWindow.show();
    for (const auto& [selected, titles] : cases) {
        mainWindow.popUpBrowserMenu(mainWindow.mapToGlobal(QPoint(200, 200)), selected);
        // The call above returns with the menu still open, so the menu can be found as the active
        // popup and read.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu) << selected;
        QStringList shown;
        for (QAction* action : menu->actions())
            shown << action->text();
        EXPECT_EQ(shown, titles) << selected;
        // The very actions of the menu bar: the same states, the same handlers.
        EXPECT_TRUE(menu->actions().contains(mainWindow.menuAction(QBInterfaceHandler::MenuItem::NewFolder)));
        // Closed before the next round, so that the active popup found then is the new one.
        menu->close();
    }
}

TEST_F(MainWindowTest, HelpMenuPagesOpenThroughTheWorkspace)
{
    QBAppDelegate delegate{{defaults, dispatcher, presenter, workspace, nullptr, QString(), {}}};
    QBInformationPages pages{dispatcher,
                             delegate,
                             workspace,
                             QUrl(QStringLiteral("http://maker.example")),
                             QString::fromStdString(platform::Paths::resourcesDir()),
                             [] { return false; }};
    // Connects the Help menu and the help view to the pages, so it must come before the items are
    // triggered.
    mainWindow.attachInformationPages(pages, workspace);
    QMenu* help = nullptr;
    for (QAction* menu : mainWindow.menuBar()->actions())
        if (menu->text() == QStringLiteral("Help"))
            help = menu->menu();
    ASSERT_TRUE(help);
    const auto item = [help](const char* title) {
        for (QAction* action : help->actions())
            if (action->text() == QLatin1String(title))
                return action;
        // The cast gives both returns the same type, which the lambda's deduced return type needs.
        // A title not found gives null, so the callers assert before using it.
        return static_cast<QAction*>(nullptr);
    };
    ASSERT_TRUE(item("Getting Started"));
    item("Getting Started")->trigger();
    ASSERT_EQ(workspace.urls.size(), 1);
    EXPECT_TRUE(workspace.urls[0].isLocalFile());
    EXPECT_EQ(workspace.urls[0], pages.helpPageForTag(11));

    // The in-app help page: loaded when shown; a link clicked in it opens in
    // the default browser and the page stays.
    ASSERT_TRUE(item("Quenbar Help"));
    // On a very first launch, showing a view goes to the Browser first and to Help only later,
    // while the check below expects Help at once.
    defaults.setBool(QStringLiteral("veryFirstLaunch"), false);
    item("Quenbar Help")->trigger();
    EXPECT_EQ(window.currentView(), QBView::Help);
    auto* page = qobject_cast<QTextBrowser*>(mainWindow.viewWidget(QBView::Help));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->source(), pages.helpScreen());
    // Stands in for a click, with the relative address as a link in the page has it. The receiver
    // has to resolve it to a full file address.
    Q_EMIT page->anchorClicked(QUrl(QStringLiteral("help/device-as-disk.html")));
    ASSERT_EQ(workspace.urls.size(), 2);
    // Compares canonical paths, so two spellings of the same file count as equal.
    EXPECT_EQ(QFileInfo(workspace.urls[1].toLocalFile()).canonicalFilePath(),
              QFileInfo(pages.helpPageForTag(9)->toLocalFile()).canonicalFilePath());
    EXPECT_EQ(page->source(), pages.helpScreen());
}

TEST_F(MainWindowTest, FrameIsKeptUnderItsName)
{
    mainWindow.setGeometry(40, 50, 620, 400);
    // Nothing is kept under this name yet, so the geometry set just before stands. Closing the
    // window then stores it.
    mainWindow.setFrameAutosaveName(QStringLiteral("mainWindow"));
    mainWindow.close();
    EXPECT_TRUE(defaults.hasKey(QStringLiteral("Frame mainWindow")));
    QBWindow second(window, defaults);
    // Giving the name is what restores the frame, so the second window takes on the size and
    // position of the first.
    second.setFrameAutosaveName(QStringLiteral("mainWindow"));
    EXPECT_EQ(second.size(), QSize(620, 400));
    EXPECT_EQ(second.geometry().topLeft(), QPoint(40, 50));
}

// The first window, and one whose frame was kept on a larger screen or where
// no screen is now, shows whole on the screen, title bar and status line too.
TEST_F(MainWindowTest, TheWindowFitsTheScreen)
{
    // The available part of the screen leaves out panels and docks, so the window must keep clear
    // of these too.
    const QRect screen = mainWindow.screen()->availableGeometry();
    const auto text = [](const QRect& r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
    };
    // The second frame is twice the screen in width and height; the third starts 400 right of and
    // 300 below its far corner. An empty rectangle is not valid and skips the keeping step.
    const struct {
        const char* what;
        QRect kept; // none: the first start
    } cases[] = {
        {"first start", {}},
        {"kept on a larger screen", QRect(screen.topLeft(), screen.size() * 2)},
        {"kept where no screen is now", QRect(screen.bottomRight() + QPoint(400, 300), QSize(300, 200))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.kept.isValid()) {
            // Lives in its own block, so it is closed and gone before the window under test is
            // built.
            QBWindow keeping(window, defaults);
            keeping.setFrameAutosaveName(QStringLiteral("fitting"));
            // Set after the name, because the rounds share it: in the third, naming the window
            // brings back the frame kept in the second, and this call replaces it.
            keeping.setGeometry(c.kept);
            keeping.close();
        }
        QBWindow shown(window, defaults);
        if (c.kept.isValid())
            shown.setFrameAutosaveName(QStringLiteral("fitting"));
        shown.show();
        // The frame includes the title bar only once the window system has the window, so wait
        // before measuring.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
        const QRect frame = shown.frameGeometry();
        EXPECT_TRUE(screen.contains(frame)) << text(frame) << " on " << text(screen);
        const QWidget* status = shown.statusBar();
        // A child's own geometry is relative to its parent, so its corner is mapped to screen
        // coordinates first.
        EXPECT_TRUE(screen.contains(QRect(status->mapToGlobal(QPoint(0, 0)), status->size())));
        if (c.kept.isValid()) {
            EXPECT_TRUE(screen.contains(shown.geometry().topLeft())) << text(shown.geometry());
        }
    }
}

} // namespace
