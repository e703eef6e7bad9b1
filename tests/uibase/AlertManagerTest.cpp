/*
 * Checks the wording and the threading of the alerts that QBAlertManager raises. The fixture gives
 * the manager a presenter that records each request and a dispatcher that holds posted work until
 * the test runs it. An alert raised on the test's own thread reaches the presenter at once, while
 * one raised from a worker waits in the dispatcher until runPending().
 */
#include "uibase/QBAlertManager.h"
#include "uibase/iPodTrackObj.h"

#include "support/ManualDispatcher.h"
#include "support/ScriptedAlertPresenter.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Lets a test write the alert's dictionary as a brace list. A key given twice keeps its last
// value, since insert() replaces.
QVariantMap dic(std::initializer_list<std::pair<QString, QVariant>> entries)
{
    QVariantMap map;
    for (const auto& [key, value] : entries)
        map.insert(key, value);
    return map;
}

class AlertManagerTest : public ::testing::Test {
protected:
    testsupport::ManualDispatcher dispatcher;
    testsupport::ScriptedAlertPresenter presenter;
    // The callable supplies the device's last error text. Among the cases below, just the iPhone
    // copy alert ends with it, as "Details: AFC error 7".
    QBAlertManager manager{presenter, dispatcher, [] { return QStringLiteral("AFC error 7"); }};
};

TEST_F(AlertManagerTest, TitleAndMessageAreShownAsGiven)
{
    // The "%@" and the lone "%" must come out unchanged, which shows that the message is not taken
    // as a format string.
    manager.showAlertWithDic(dic({{QStringLiteral("title"), QStringLiteral("Copy to Computer")},
                                  {QStringLiteral("message"), QStringLiteral("Can't open \"%@\" 100%")}}));
    ASSERT_EQ(presenter.shown.size(), 1u);
    const platform::AlertRequest& alert = presenter.shown.front();
    EXPECT_EQ(alert.style, platform::AlertRequest::Style::Critical);
    EXPECT_EQ(alert.messageText, QStringLiteral("Copy to Computer"));
    EXPECT_EQ(alert.informativeText, QStringLiteral("Can't open \"%@\" 100%"));
    EXPECT_EQ(alert.buttons, QStringList{QStringLiteral("OK")});
    EXPECT_EQ(manager.theAlert().messageText, QStringLiteral("Copy to Computer"));

    // Hiding counts as pressing the button at index 0, here the only one, "OK".
    manager.hideAlert();
    EXPECT_EQ(presenter.pressed, std::vector<int>{0});
}

TEST_F(AlertManagerTest, CopyErrorAlerts)
{
    auto track = std::make_shared<iPodTrackObj>();
    track->path = QStringLiteral("/iTunes_Control/Music/F01/ABCD.mp3");
    const QVariant theTrack = QVariant::fromValue<iPodTrackPtr>(track);
    const QVariantMap error = {{QStringLiteral("NSFilePath"), QStringLiteral("/home/u/Music")}};
    // The expected description of the error map: braces on their own lines, a four-blank indent
    // and the path in quotes.
    const QString details = QStringLiteral("{\n    NSFilePath = \"/home/u/Music\";\n}");

    struct Case {
        std::function<void()> raise;
        QString title;
        QString message;
    };
    // Titles and messages are compared whole, so the two blanks before "- Dest path" and "- For
    // Track Path" matter.
    const Case cases[] = {
        {[&] {
             manager.displayAlertForSimpleCopyNoniPhoneFile(dic({{"theTrack", theTrack}, {"finalPath", "/out/a.mp3"}}));
         },
         "Error Copying File",
         "Quenbar cannot copy this file from the device. Source path: /iTunes_Control/Music/F01/ABCD.mp3  - Dest path: "
         "/out/a.mp3"},
        {[&] {
             manager.displayAlertForSimpleCopyiPhoneFile(dic({{"theTrack", theTrack}, {"finalPath", "/out/a.mp3"}}));
         },
         "Error Copying File",
         "Quenbar cannot copy this file from the device. Source path: /iTunes_Control/Music/F01/ABCD.mp3  - Dest path: "
         "/out/a.mp3 - Details: AFC error 7"},
        {[&] { manager.displayAlertForFileDoesntExistOnDevice(track); }, "Error Copying File",
         "File doesn't exist on the device. Source path: \"/iTunes_Control/Music/F01/ABCD.mp3\"."},
        {[&] {
             manager.displayAlertForErrorCopyFileNoniOS(
                 dic({{"theTrack", theTrack}, {"finalPath", "/out/a.mp3"}, {"error", error}}));
         },
         "Error Copying File",
         "Quenbar cannot copy this file from the device. Source path: /iTunes_Control/Music/F01/ABCD.mp3  - Dest path: "
         "/out/a.mp3 - Details: " +
             details},
        {[&] {
             manager.displayAlertForCouldntCreateFolderOnDesktop(
                 dic({{"theTrack", theTrack}, {"folderPath", "/out/Artist"}, {"error", error}}));
         },
         "Error Creating Folder",
         "Quenbar couldn't create a folder at path: /out/Artist  - For Track Path: /iTunes_Control/Music/F01/ABCD.mp3 - "
         "Details: " +
             details},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that the size of 1 below counts this case's alert alone.
        presenter.shown.clear();
        // Raised from a worker: nothing is shown until the main thread runs it.
        std::thread worker(c.raise);
        // Joining before the queue is run also shows that raising an alert does not wait for the
        // main thread; if it did, the join would never return.
        worker.join();
        EXPECT_TRUE(presenter.shown.empty());
        dispatcher.runPending();
        ASSERT_EQ(presenter.shown.size(), 1u) << c.title.toStdString();
        EXPECT_EQ(presenter.shown.front().messageText, c.title);
        EXPECT_EQ(presenter.shown.front().informativeText, c.message);
    }
}

} // namespace
