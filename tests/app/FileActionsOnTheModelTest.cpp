// The main window's file actions carried out by the device model over a
// simulated device: what the user picks reaches the device as asked.
#include "device/model/ModelFixture.h"

#include "app/DeviceModelForFileActions.h"
#include "shell/QBFileActions.h"
#include "support/FileActionsFakes.h"
#include "uibase/ActionFailureReporter.h"

#include <gtest/gtest.h>

using modeltest::ModelFixture;
using testsupport::TempDir;

namespace {

// Joins the real file actions to the model fixture's simulated device. The fixture supplies the
// alerts, settings and workers, and the fakes stand in for the browser, the open panel and the
// other window parts.
struct FileActionsOnTheModel : ModelFixture {
    // With the delete alert switched off, deleting goes ahead without a question that the test
    // would have to answer.
    FileActionsOnTheModel() { defaults.setBool("displayAlertForDeletingItem", false); }
    // The user's confirmation of a replacement: a copy asks "No", "Yes"(, "Cancel").
    void replyNo(bool applyToAll = false) { answer(0, applyToAll); }

    ActionFailureReporter failures{alertManager, logs, window, dispatcher};
    testsupport::FileActionsFakes fakes;
    DeviceModelForFileActions deviceModel;
    // Members are built in the order of declaration, so this one comes last: it takes references
    // to those above and to the fixture's own.
    QBFileActions actions{{window, fakes.browser, deviceModel, fakes.shortcuts, fakes.openPanel, fakes.infoWindows,
                           presenter, alertManager, failures, defaults, workers}};
};

} // namespace

TEST(FileActionsOnTheModel, CopyToTheComputerAsksBeforeReplacingAndSkipsWhatTheUserKeeps)
{
    FileActionsOnTheModel f;
    f.device.writeFile("Media/src/a.txt", "new a");
    f.device.writeFile("Media/src/b.txt", "new b");
    f.dir.write("mac/a.txt", "old a");
    f.start();
    // The flag beside each path tells folders (true) from files (false).
    f.fakes.browser.selected = {{"/src/a.txt", false}, {"/src/b.txt", false}};
    // The answer is queued before the copy starts, so it is there when the question comes up.
    // Button 0 is "No".
    f.replyNo();

    f.actions.copyToMac();
    f.fakes.openPanel.end(true, {QString::fromStdString(f.mac(""))});
    // The copy runs on workers, so the files may be compared only after they have finished.
    f.finishWorkers();
    EXPECT_EQ(TempDir::read(f.mac("a.txt")), "old a");
    EXPECT_EQ(TempDir::read(f.mac("b.txt")), "new b");
    // Two files are copied but one question is asked, since b.txt has nothing to replace.
    ASSERT_EQ(f.presenter.shown.size(), 1u);
    EXPECT_EQ(f.presenter.shown[0].messageText, "Confirm file replace");
    EXPECT_EQ(f.presenter.shown[0].buttons, (QStringList{"No", "Yes", "Cancel"}));
    EXPECT_EQ(f.presenter.shown[0].checkboxTitle, "Apply to all");
}

TEST(FileActionsOnTheModel, CopyToTheDeviceGoesIntoThePlacesRootOrTheSelectedFolder)
{
    FileActionsOnTheModel f;
    f.device.writeFile("Media/Trip/a.txt", "old a");
    f.start();
    f.dir.write("mac/Notes/n.txt", "n");
    // write returns the path of the file it made, which goes straight into the list of chosen
    // items.
    const QStringList chosen = {QString::fromStdString(f.dir.write("mac/a.txt", "new a")),
                                QString::fromStdString(f.mac("Notes"))};

    f.actions.copyToDevice();
    f.fakes.openPanel.end(true, chosen);
    f.finishWorkers();
    EXPECT_EQ(TempDir::read(f.onMedia("a.txt")), "new a");
    EXPECT_EQ(TempDir::read(f.onMedia("Notes/n.txt")), "n");
    // The a.txt already on the device lies in /Trip, so a copy into the root replaces nothing and
    // asks nothing.
    EXPECT_TRUE(f.presenter.shown.empty());

    // Into a folder that holds one of them: "No" keeps the device's.
    f.fakes.browser.selected = {{"/Trip", true}};
    f.replyNo();
    f.actions.copyToDevice();
    f.fakes.openPanel.end(true, chosen);
    f.finishWorkers();
    EXPECT_EQ(TempDir::read(f.onMedia("Trip/a.txt")), "old a");
    // "No" covers the one conflicting file; the folder chosen with it is still copied.
    EXPECT_EQ(TempDir::read(f.onMedia("Trip/Notes/n.txt")), "n");
    ASSERT_EQ(f.presenter.shown.size(), 1u);
    EXPECT_EQ(f.presenter.shown[0].messageText, "Confirm file replace");
}

TEST(FileActionsOnTheModel, NewFolderRenameAndDelete)
{
    FileActionsOnTheModel f;
    f.device.writeFile("Media/Trip/a.txt", "a");
    f.start();
    f.fakes.browser.selected = {{"/Trip", true}};
    f.actions.createFolder();
    // The sheet is ended under its title with the name the user typed, and the folder appears
    // inside the selected /Trip.
    f.actions.endSheet("New Folder", "Beach");
    EXPECT_TRUE(std::filesystem::is_directory(f.onMedia("Trip/Beach")));

    // Renaming acts on the selection, so the new folder has to be selected first.
    f.fakes.browser.selected = {{"/Trip/Beach", true}};
    f.actions.rename();
    f.actions.endSheet("File Renaming", "Sand");
    EXPECT_TRUE(std::filesystem::is_directory(f.onMedia("Trip/Sand")));
    EXPECT_FALSE(f.exists(f.onMedia("Trip/Beach")));

    // A folder and a file are deleted in one go.
    f.fakes.browser.selected = {{"/Trip/Sand", true}, {"/Trip/a.txt", false}};
    f.actions.deleteFromDevice();
    f.finishWorkers();
    EXPECT_FALSE(f.exists(f.onMedia("Trip/Sand")));
    EXPECT_FALSE(f.exists(f.onMedia("Trip/a.txt")));
    EXPECT_TRUE(f.presenter.shown.empty());
    // The new folder's reload is the window's; the model reloads after its own actions.
    EXPECT_EQ(f.fakes.browser.reloads.size(), 1u);
    // One reload comes from the rename and one from the delete.
    EXPECT_EQ(f.browser.reloads.size(), 2u);
}
