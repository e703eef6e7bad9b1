// The media library as a user meets it: the device's library opened from the
// left pane, browsed, searched and played; a classic iPod's disk noticed,
// shown with a left pane of its own, and gone again.
#include "app/DemoMediaLibrary.h"
#include "app/QuenbarProgram.h"

#include "media/ClassicIPodDisks.h"
#include "platform/QtDispatcher.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "platform/mobiledevice/simulated/SimulatedDeviceManager.h"
#include "support/QtPrinters.h"
#include "support/ScriptedAlertPresenter.h"
#include "support/SimulatedDeviceFixture.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QLineEdit>

#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace {

using testsupport::spinUntil;

class RecordingWorkspace : public platform::Workspace {
public:
    bool openURL(const QUrl&) override { return true; }
    bool openFile(const QString& path) override
    {
        opened.push_back(path);
        return opens;
    }
    bool isApplicationRunning(const QString&) override { return false; }
    std::vector<QString> opened;
    bool opens = true;
};

// One disk, mounted at a folder until the test pulls it.
class FolderDisk : public ClassicIPodDisks {
public:
    explicit FolderDisk(std::string folder) : m_folder(std::move(folder)) {}
    std::vector<MountedFileSystem> mountedFileSystems() override
    {
        std::lock_guard lock(m_mutex);
        if (!plugged)
            return {};
        return {{"/dev/sdb1", m_folder}};
    }
    // Plugged in before the program started: found because it is removable.
    std::vector<std::string> removableMountPoints() override { return {m_folder}; }
    std::vector<std::string> unmountediPods() override { return {}; }
    std::optional<std::string> mount(const std::string&, std::string&) override { return std::nullopt; }

    std::mutex m_mutex;
    bool plugged = true;

private:
    std::string m_folder;
};

class MediaEndToEnd : public ::testing::Test {
protected:
    MediaEndToEnd()
    {
        ::setenv("XDG_CONFIG_HOME", temp.file("config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", temp.file("data").c_str(), 1);
        defaults.setBool(QStringLiteral("veryFirstLaunch"), false);
        std::filesystem::create_directories(temp.file("devices"));
    }
    ~MediaEndToEnd() override
    {
        if (program) {
            EXPECT_TRUE(program->finishWork(testsupport::kHangBound));
        }
        program.reset();
        platform::Dispatcher::setSharedInstance(nullptr);
    }

    void start(std::shared_ptr<ClassicIPodDisks> disks)
    {
        platform::Dispatcher::setSharedInstance(&dispatcher);
        program = std::make_unique<QuenbarProgram>(QuenbarProgram::Settings{
            dispatcher, defaults, workspace,
            std::make_shared<platform::mobiledevice::SimulatedDeviceManager>(temp.file("devices"), dispatcher), &alerts,
            nullptr, std::move(disks)});
        program->start();
    }

    std::vector<QString> children(LeftPaneModel& pane, const QModelIndex& parent)
    {
        std::vector<QString> titles;
        for (int row = 0; row < pane.rowCount(parent); ++row)
            titles.push_back(pane.cell(pane.index(row, 0, parent))->title);
        return titles;
    }

    testsupport::TempDir temp;
    platform::QtDispatcher dispatcher;
    platform::UserDefaults defaults{temp.file("Quenbar.plist")};
    testsupport::ScriptedAlertPresenter alerts;
    RecordingWorkspace workspace;
    std::unique_ptr<QuenbarProgram> program;
};

const std::vector<QString> kSpecialPlaylists = {"Music",    "Movies",      "TV Shows", "Podcasts",
                                                "iTunes U", "Audio Books", "Playlists"};

TEST_F(MediaEndToEnd, DeviceLibraryIsBrowsedSearchedAndPlayed)
{
    testsupport::SimulatedDeviceFixture device(temp.file("devices"));
    std::string error;
    ASSERT_TRUE(DemoMediaLibrary::buildForDevice(device.path("Media"), error)) << error;
    start(nullptr);
    // Connected, with the device's left pane shown.
    ASSERT_TRUE(spinUntil([&] {
        return program->model().isDeviceConnected() && program->outline().dataSource() == &program->iosPane();
    }));
    EXPECT_FALSE(program->media().iPodFullyLoaded()); // read when the section is opened

    QBOutlineViewDataSourceForiOS& pane = program->iosPane();
    program->outline().expandItem(pane.sectionItem(LeftPaneSection::MusicAndVideo));
    ASSERT_TRUE(spinUntil([&] { return program->media().iPodFullyLoaded() && !program->media().currentlyLoading(); }));
    const QModelIndex section = pane.sectionItem(LeftPaneSection::MusicAndVideo);
    EXPECT_EQ(children(pane, section), kSpecialPlaylists);
    const QModelIndex playlists = pane.index(6, 0, section);
    EXPECT_EQ(children(pane, playlists), (std::vector<QString>{"Road Trip", "Quiet Evening"}));
    ASSERT_TRUE(spinUntil([&] { return program->interfaceHandler().currentView() == QBView::IPod; }));
    // The row is selected once the section's rows are in: none is before.
    ASSERT_TRUE(spinUntil([&] {
        const QBOutlineViewCell* cell = pane.cell(program->outline().selectedItem());
        return cell && cell->title == QStringLiteral("Music");
    }));
    EXPECT_EQ(program->mediaView().trackRows().size(), 7u);

    // Folk, then its only artist: three tracks.
    QBiPodInterfaceHandler& browser = program->mediaView();
    ASSERT_EQ(browser.rows(QBiPodInterfaceHandler::Genre).at(2), QStringLiteral("Folk"));
    browser.selectRow(QBiPodInterfaceHandler::Genre, 2);
    EXPECT_EQ(browser.rows(QBiPodInterfaceHandler::Artist), (QStringList{"All (1 artist)", "The Fernleafs"}));
    EXPECT_EQ(browser.trackRows().size(), 3u);

    // A user playlist, in its own order; then the toolbar's search.
    program->outline().selectItem(pane.index(0, 0, playlists));
    EXPECT_TRUE(browser.showsOrderColumn());
    EXPECT_EQ(browser.trackRows().size(), 4u);
    QLineEdit* search = nullptr;
    int searchFields = 0;
    for (QLineEdit* field : program->window().findChildren<QLineEdit*>()) {
        if (field->placeholderText() == QStringLiteral("Search")) {
            search = field;
            ++searchFields;
        }
    }
    ASSERT_EQ(searchFields, 1); // one search field on the screen
    search->setText(QStringLiteral("vale"));
    Q_EMIT search->textEdited(search->text());
    EXPECT_EQ(browser.trackRows().size(), 3u);
    // Another playlist shows all its tracks, and the field says so.
    program->outline().selectItem(pane.index(1, 0, playlists));
    EXPECT_EQ(search->text(), QString());
    EXPECT_EQ(browser.trackRows().size(), program->media().library().playlists.at(1)->allSongsInPlaylist.size());

    // Playing copies the track off the device and opens the copy.
    const iPodTrackPtr track = browser.trackRows().front();
    program->media().openMedia(track);
    ASSERT_TRUE(spinUntil([&] { return !workspace.opened.empty(); }));
    EXPECT_TRUE(workspace.opened[0].endsWith(QStringLiteral(".wav")));
    EXPECT_EQ(testsupport::TempDir::read(workspace.opened[0].toStdString()),
              testsupport::TempDir::read(device.path("Media" + track->path.toStdString())));

    // Without a player the user is told.
    workspace.opens = false;
    program->media().openMedia(track);
    ASSERT_TRUE(spinUntil([&] { return !alerts.shown.empty(); }));
    EXPECT_EQ(alerts.shown.back().messageText, QStringLiteral("Open File"));
}

TEST_F(MediaEndToEnd, ClassicIPodIsShownWithItsOwnPaneUntilItIsPulled)
{
    const std::string disk = temp.file("IPOD");
    std::string error;
    ASSERT_TRUE(DemoMediaLibrary::buildClassicIPod(disk, error)) << error;
    auto folder = std::make_shared<FolderDisk>(disk);
    start(folder);
    QBOutlineViewDataSourceForNoniOS& pane = program->classicPane();
    ASSERT_TRUE(spinUntil([&] { return program->media().iPodFullyLoaded(); }));
    EXPECT_EQ(program->outline().dataSource(), &pane);
    EXPECT_EQ(children(pane, {}), (std::vector<QString>{"iPod", "Photos", "iCloud Apps"}));
    EXPECT_EQ(children(pane, pane.index(0, 0)), kSpecialPlaylists);
    EXPECT_EQ(children(pane, pane.index(6, 0, pane.index(0, 0))), (std::vector<QString>{"Road Trip", "Quiet Evening"}));
    const QBOutlineViewCell* selected = pane.cell(program->outline().selectedItem());
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->title, QStringLiteral("Music"));
    ASSERT_TRUE(spinUntil([&] { return program->interfaceHandler().currentView() == QBView::IPod; }));
    EXPECT_EQ(program->mediaView().trackRows().size(), 7u);
    EXPECT_TRUE(
        program->mediaView().trackRows().front()->path.startsWith(QString::fromStdString(disk + "/iPod_Control/")));
    // The group rows hand the selection on; "Playlists" itself is not chosen.
    EXPECT_FALSE(pane.shouldSelectItem(pane.index(6, 0, pane.index(0, 0))));

    {
        std::lock_guard lock(folder->m_mutex);
        folder->plugged = false;
    }
    ASSERT_TRUE(spinUntil([&] { return !program->media().iPodFullyLoaded(); }));
    EXPECT_NE(program->outline().dataSource(), &pane);
    ASSERT_TRUE(spinUntil([&] { return program->interfaceHandler().currentView() == QBView::DetectionAlert; }));
}

} // namespace
