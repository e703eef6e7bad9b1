#include "shell/QBInterfaceHandler.h"
#include "shell/ui/NameSheet.h"
#include "shell/ui/QBCopyStepsWindow.h"
#include "shell/ui/QBWindow.h"

#include "support/ManualDispatcher.h"
#include "support/QtPrinters.h"
#include "support/ScriptedAlertPresenter.h"
#include "support/TempDir.h"

#include "platform/SoundPlayer.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>

namespace {

class SilentSounds : public platform::SoundPlayer {
public:
    bool play(const std::string&) override { return true; }
};

class QuietWorkspace : public platform::Workspace {
public:
    bool openURL(const QUrl&) override { return true; }
    bool openFile(const QString&) override { return true; }
    bool isApplicationRunning(const QString&) override { return false; }
};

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
    SilentSounds sounds;
    QuietWorkspace workspace;
    QBInterfaceHandler handler{{defaults, dispatcher, alerts, sounds, workspace,
                                MediaPlayerPreferences(QString::fromStdString(temp.file("p.plist")),
                                                       QString::fromStdString(temp.file("c.plist"))),
                                QString()}};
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

    QPushButton* stop = sheet->findChild<QPushButton*>();
    ASSERT_TRUE(stop->isVisible());
    stop->click();
    EXPECT_TRUE(handler.stopCopying());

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
    QString answeredTitle, answeredText;
    QObject::connect(window.nameSheet(), &NameSheet::answered, [&](const QString& title, const QString& text, bool ok) {
        if (ok) {
            answeredTitle = title;
            answeredText = text;
        }
    });
    handler.openInputSheet(QStringLiteral("New Folder"));
    ASSERT_TRUE(window.nameSheet()->isVisible());
    window.nameSheet()->findChild<QLineEdit*>()->setText(QStringLiteral("Holiday"));
    window.nameSheet()->accept();
    EXPECT_EQ(answeredTitle, QStringLiteral("New Folder"));
    EXPECT_EQ(answeredText, QStringLiteral("Holiday"));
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
