#include "SRVDToolKit/DelegateBridge.h"
#include "SRVDToolKit/NetworkReachability.h"
#include "SRVDToolKit/NotificationPosting.h"
#include "SRVDToolKit/StringDrawing.h"
#include "SRVDToolKit/iCloudHelper.h"
#include "SRVDToolKit/ui/NibRegistry.h"
#include "SRVDToolKit/ui/SRVDViewController.h"
#include "SRVDToolKit/ui/SRVDWindowController.h"
#include "SRVDToolKit/ui/ScrollFunctions.h"

#include "platform/Exception.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTextEdit>
#include <QThread>

using namespace SRVD;

namespace {

class DelegateSide : public QObject {
    Q_OBJECT
public:
    explicit DelegateSide(QStringList& log) : m_log(log) {}
    Q_INVOKABLE int shared(int value)
    {
        m_log << "delegate:shared";
        return value + 100;
    }

private:
    QStringList& m_log;
};

class ReceiverSide : public QObject {
    Q_OBJECT
public:
    explicit ReceiverSide(QStringList& log) : m_log(log) {}
    Q_INVOKABLE int shared(int value)
    {
        m_log << "receiver:shared";
        return value + 1;
    }
    Q_INVOKABLE void receiverOnly() { m_log << "receiver:receiverOnly"; }

private:
    QStringList& m_log;
};

class PreferencesViewController : public SRVDViewController {
    Q_OBJECT
};
class ShortController : public SRVDViewController {
    Q_OBJECT
};
class AboutWindowController : public SRVDWindowController {
    Q_OBJECT
};
class Tiny : public SRVDWindowController {
    Q_OBJECT
};

} // namespace

TEST(DelegateBridge, ForwardsToReceiverThenDelegate)
{
    QStringList log;
    ReceiverSide receiver(log);
    DelegateSide delegate(log);
    DelegateBridge bridge(&receiver);
    bridge.setDelegate(&delegate);
    EXPECT_EQ(bridge.delegate(), &delegate);
    EXPECT_TRUE(bridge.respondsToSelector("shared(int)"));
    EXPECT_FALSE(bridge.respondsToSelector("missing()"));
    EXPECT_EQ(bridge.methodForSelector("shared(int)").enclosingMetaObject(), delegate.metaObject());

    int result = 0;
    bridge.forwardInvocation("shared(int)", Q_RETURN_ARG(int, result), Q_ARG(int, 1));
    EXPECT_EQ(result, 101); // the delegate's answer
    bridge.forwardInvocation("receiverOnly()");
    EXPECT_EQ(log, (QStringList{"receiver:shared", "delegate:shared", "receiver:receiverOnly"}));
    EXPECT_THROW(bridge.forwardInvocation("missing()"), platform::Exception);

    log.clear();
    EXPECT_TRUE(bridge.performSelector("shared(int)", Q_RETURN_ARG(int, result), Q_ARG(int, 2)));
    EXPECT_EQ(log, QStringList{"delegate:shared"});
    EXPECT_FALSE(bridge.performSelector("receiverOnly()"));
}

TEST(iCloudHelper, ContainerSettingAndDocuments)
{
    testsupport::TempDir dir;
    platform::UserDefaults defaults(dir.file("defaults.plist"));
    iCloudHelper helper(defaults);
    EXPECT_FALSE(helper.iCloudEnabled());
    helper.setICloudEnabled(true);
    EXPECT_TRUE(platform::UserDefaults(dir.file("defaults.plist")).boolForKey("iCloudEnabled"));

    const QString container = QString::fromStdString(platform::Paths::homeDir()) + "/Library/Mobile Documents";
    QDir(container).removeRecursively();
    EXPECT_FALSE(helper.iCloudAvailable());
    EXPECT_TRUE(helper.iCloudBaseURL().isEmpty());
    EXPECT_TRUE(helper.iCloudDocumentsURL().isEmpty());
    ASSERT_TRUE(QDir().mkpath(container));
    EXPECT_TRUE(helper.iCloudAvailable());
    EXPECT_EQ(helper.iCloudDocumentsURL().toLocalFile(), container + "/Documents");
    QDir(container).removeRecursively();

    EXPECT_TRUE(helper.applicationDocumentsPath().endsWith("/Documents"));
    EXPECT_EQ(helper.applicationDocumentsURL().toLocalFile(), helper.applicationDocumentsPath());
}

TEST(Controllers, NibFoundByClassName)
{
    EXPECT_EQ(NibRegistry::nibNameForClass("SRVD::PreferencesViewController"), QString("PreferencesView"));
    EXPECT_EQ(NibRegistry::nibNameForClass("Controller"), QString(""));
    EXPECT_FALSE(NibRegistry::nibNameForClass("Tiny"));

    NibRegistry::sharedInstance().registerNib("PreferencesView", [](QObject*) { return new QLabel("prefs"); });
    NibRegistry::sharedInstance().registerNib("AboutWindow", [](QObject*) { return new QLabel("about"); });
    auto view = SRVDViewController::create<PreferencesViewController>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->nibName(), "PreferencesView");
    ASSERT_NE(view->view(), nullptr);
    EXPECT_EQ(view->view(), view->view());
    EXPECT_EQ(qobject_cast<QLabel*>(view->view())->text(), "prefs");
    delete view->view();

    auto unnamed = SRVDViewController::create<ShortController>();
    ASSERT_NE(unnamed, nullptr); // "ShortController" loads the nib "Short", which is not there
    EXPECT_EQ(unnamed->view(), nullptr);
    EXPECT_EQ(SRVDWindowController::create<Tiny>(), nullptr);

    auto window = SRVDWindowController::create<AboutWindowController>();
    ASSERT_NE(window, nullptr);
    window->showWindowCentered(nullptr);
    ASSERT_NE(window->window(), nullptr);
    EXPECT_TRUE(window->window()->isVisible());
    const QRect screen = window->window()->screen()->availableGeometry();
    EXPECT_LE((window->window()->frameGeometry().center() - screen.center()).manhattanLength(), 10);
    delete window->window();
}

TEST(ViewFunctions, ScrollToBottomKeepsTheHorizontalPosition)
{
    QTextEdit edit;
    edit.setLineWrapMode(QTextEdit::NoWrap);
    edit.resize(120, 80);
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QString("line %1 with a long tail so that it scrolls sideways too\n").arg(i);
    edit.setPlainText(text);
    edit.show();
    edit.horizontalScrollBar()->setValue(30);
    edit.verticalScrollBar()->setValue(0);
    scrollToBottom(&edit);
    EXPECT_GT(edit.verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(edit.verticalScrollBar()->value(), edit.verticalScrollBar()->maximum());
    EXPECT_EQ(edit.horizontalScrollBar()->value(), 30);

    QStandardItemModel model(100, 2);
    QTableView table;
    table.setModel(&model);
    table.resize(200, 100);
    table.show();
    scrollToBottom(&table);
    EXPECT_EQ(table.verticalScrollBar()->value(), table.verticalScrollBar()->maximum());
    scrollToBottom(static_cast<QTableView*>(nullptr));
}

TEST(ViewFunctions, NumberOfLinesForStringDrawing)
{
    const QFont font("DejaVu Sans", 12);
    EXPECT_EQ(numberOfLinesForStringDrawing("", font, 500), 0u);
    EXPECT_EQ(numberOfLinesForStringDrawing("a", font, 500), 1u);
    EXPECT_EQ(numberOfLinesForStringDrawing("a\nb", font, 500), 2u);
    EXPECT_EQ(numberOfLinesForStringDrawing("a\n", font, 500), 1u); // a final break starts no line
    EXPECT_EQ(numberOfLinesForStringDrawing("\n", font, 500), 1u);
    EXPECT_EQ(numberOfLinesForStringDrawing("a\n\nb", font, 500), 3u);
    const QString words = QString("word ").repeated(40);
    const std::uint64_t narrow = numberOfLinesForStringDrawing(words, font, 80);
    EXPECT_GT(narrow, 1u);
    EXPECT_LE(numberOfLinesForStringDrawing(words, font, 400), narrow);
}

TEST(NotificationPosting, ObserversRunOnTheChosenThread)
{
    platform::NotificationCenter center;
    QThread::currentThread()->setObjectName("main");
    QThread worker;
    worker.setObjectName("worker");
    worker.start();
    QStringList threads;
    QVariantMap received;
    const auto token = center.addObserver("n", nullptr, [&](const platform::PostedNotification& n) {
        threads << QThread::currentThread()->objectName();
        received = n.userInfo;
    });
    postNotificationNameOnThread(center, "n", &worker, nullptr, {{"k", 1}});
    postNotificationNameOnThread(center, "n", QThread::currentThread(), nullptr);
    postNotificationOnThread(center, {"n", nullptr, {}}, &worker);
    center.removeObserver(token);
    postNotificationNameOnThread(center, "n", &worker, nullptr);
    worker.quit();
    worker.wait();
    EXPECT_EQ(threads, (QStringList{"worker", "main", "worker"}));
}

TEST(NetworkReachability, NotifierStartsAndStops)
{
    const auto reachability = NetworkReachability::networkReachabilityWithHostName("127.0.0.1");
    EXPECT_TRUE(reachability->startNotifier());
    EXPECT_TRUE(reachability->startNotifier());
    reachability->stopNotifier();
    reachability->stopNotifier();
    EXPECT_FALSE(NetworkReachability().startNotifier()); // nothing to watch
}

#include "DesktopSupportTest.moc"
