#include "shell/QBInterfaceHandler.h"
#include "shell/ui/NameSheet.h"
#include "shell/ui/QBCopyStepsWindow.h"
#include "shell/ui/QBWindow.h"

#include "support/InterfaceHandlerServices.h"
#include "support/ManualDispatcher.h"
#include "support/QuietWorkspace.h"
#include "support/QtPrinters.h"
#include "support/ScriptedAlertPresenter.h"
#include "support/SilentSounds.h"
#include "support/TempDir.h"

#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QTreeView>

namespace {

class MainWindowTest : public ::testing::Test {
protected:
    MainWindowTest() { defaults.setBool(QStringLiteral("showToolBar"), true); }

    QStringList toolbarIdentifiers() const
    {
        QStringList identifiers;
        for (QAction* action : window.toolBar()->actions())
            for (const QString& identifier : QBInterfaceHandler::toolbarIdentifiers())
                if (window.toolbarAction(identifier) == action)
                    identifiers << identifier;
        return identifiers;
    }

    testsupport::TempDir temp;
    platform::UserDefaults defaults{temp.file("Quenbar.plist")};
    testsupport::ManualDispatcher dispatcher;
    testsupport::ScriptedAlertPresenter alerts;
    testsupport::SilentSounds sounds;
    testsupport::QuietWorkspace workspace;
    QBInterfaceHandler handler{
        testsupport::interfaceHandlerServices(temp, defaults, dispatcher, alerts, sounds, workspace)};
    QBWindow window{handler, defaults};
};

TEST_F(MainWindowTest, ToolbarAndMenusMirrorTheController)
{
    EXPECT_EQ(toolbarIdentifiers(), QBInterfaceHandler::toolbarIdentifiers());
    handler.showView(QBView::Sms);
    dispatcher.advance(300);
    EXPECT_EQ(toolbarIdentifiers(), handler.toolbarItems());
    EXPECT_FALSE(window.menuAction(QBInterfaceHandler::MenuItem::Rename)->isEnabled());
    handler.showView(QBView::Browser);
    dispatcher.advance(300);
    EXPECT_EQ(toolbarIdentifiers(), QBInterfaceHandler::toolbarIdentifiers());
    EXPECT_TRUE(window.menuAction(QBInterfaceHandler::MenuItem::Rename)->isEnabled());
}

TEST_F(MainWindowTest, LoadingSheetAndStopButton)
{
    window.show();
    handler.showLoading(true, QStringLiteral("Copying, please wait..."), false);
    QBCopyStepsWindow* sheet = window.loadingSheet();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->findChild<QLabel*>()->text(), QStringLiteral("Copying, please wait..."));
    handler.updateCopyIndicator(50, std::nullopt);
    const QProgressBar* bar = sheet->findChild<QProgressBar*>();
    EXPECT_EQ(bar->value() * 2, bar->maximum());

    int stops = 0;
    QObject::connect(&window, &QBWindow::stopCopyingRequested, [&] { ++stops; });
    QPushButton* stop = sheet->findChild<QPushButton*>();
    ASSERT_TRUE(stop->isVisible());
    stop->click();
    EXPECT_EQ(stops, 1);

    handler.hideLoading();
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(MainWindowTest, StatusLineAndNameSheet)
{
    handler.setConnectStatusBox();
    const QList<QLabel*> labels = window.statusBar()->findChildren<QLabel*>();
    QStringList texts;
    for (QLabel* label : labels)
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Looking for iPhone, iPod or iPad... Please plug it in !")));

    window.show();
    QStringList answers;
    QObject::connect(window.nameSheet(), &NameSheet::answered, [&](const QString& title, const QString& text, bool ok) {
        answers << QStringLiteral("%1|%2|%3").arg(title, text, ok ? "OK" : "Cancel");
    });
    NameSheet* sheet = window.nameSheet();
    auto button = [sheet](QDialogButtonBox::StandardButton which) {
        return sheet->findChild<QDialogButtonBox*>()->button(which);
    };
    handler.openInputSheet(QStringLiteral("File Renaming"), QStringLiteral("Please choose another name :"),
                           QStringLiteral("Holiday.jpg"));
    ASSERT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->prompt(), QStringLiteral("Please choose another name :"));
    QLineEdit* field = sheet->findChild<QLineEdit*>();
    EXPECT_EQ(field->selectedText(), QStringLiteral("Holiday.jpg"));

    // OK answers and leaves the sheet to whoever acts on the name.
    field->setText(QStringLiteral("Summer.jpg"));
    button(QDialogButtonBox::Ok)->click();
    EXPECT_TRUE(sheet->isVisible());
    handler.closeInputSheet();
    EXPECT_FALSE(sheet->isVisible());

    // The sheet is reused: each opening brings its own text.
    handler.openInputSheet(QStringLiteral("New Folder"), QStringLiteral("Please choose a name :"), QString());
    EXPECT_EQ(field->text(), QString());
    button(QDialogButtonBox::Cancel)->click();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(answers, (QStringList{"File Renaming|Summer.jpg|OK", "New Folder||Cancel"}));
}

TEST_F(MainWindowTest, SpaceOpensAndBackspaceDeletesUnlessTypingOrInTheLeftPane)
{
    // A view that would take Space for its selection.
    auto* files = new QListView;
    window.setViewWidget(QBView::Browser, files);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QStringList keys;
    QObject::connect(&window, &QBWindow::openKeyPressed, [&] { keys << QStringLiteral("open"); });
    QObject::connect(&window, &QBWindow::deleteKeyPressed, [&] { keys << QStringLiteral("delete"); });
    auto press = [](QWidget* widget, Qt::Key key) {
        widget->setFocus();
        QTest::keyClick(QApplication::focusWidget(), key);
    };

    press(files, Qt::Key_Space);
    press(files, Qt::Key_Backspace);
    press(files, Qt::Key_Delete);
    EXPECT_EQ(keys, (QStringList{"open", "delete"}));

    auto* search = window.toolBar()->findChild<QLineEdit*>();
    press(search, Qt::Key_Space);
    press(search, Qt::Key_Backspace);
    press(window.leftPane(), Qt::Key_Space);
    press(window.leftPane(), Qt::Key_Backspace);
    EXPECT_EQ(keys.size(), 2);
    EXPECT_EQ(search->text(), QString());
}

TEST_F(MainWindowTest, FrameIsKeptUnderItsName)
{
    window.setGeometry(40, 50, 820, 600);
    window.setFrameAutosaveName(QStringLiteral("mainWindow"));
    window.close();
    EXPECT_TRUE(defaults.hasKey(QStringLiteral("Frame mainWindow")));
    QBWindow second(handler, defaults);
    second.setFrameAutosaveName(QStringLiteral("mainWindow"));
    EXPECT_EQ(second.size(), QSize(820, 600));
}

} // namespace
