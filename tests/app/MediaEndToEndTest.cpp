// The media library as a user meets it: the device's library opened from the
// left pane, browsed, searched and played; a classic iPod's disk noticed,
// shown with a left pane of its own, and gone again; its tracks copied into
// the media player through the copy wizard.
#include "app/DemoMediaLibrary.h"
#include "app/QuenbarProgram.h"

#include "../scriptrelay/RelayOnTheBus.h"
#include "media/ClassicIPodDisks.h"
#include "media/ui/CopyWizardDialog.h"
#include "media/ui/ElidedLabel.h"
#include "media/ui/iPodView.h"
#include "platform/NotificationBus.h"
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

#include <QDirIterator>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>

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
        // No relay this test started answers the next one.
        if (usesRelay) {
            platform::NotificationBus bus;
            EXPECT_TRUE(relaytest::stopRelay(bus));
        }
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

    // The search field of the window's toolbar.
    QLineEdit* searchField()
    {
        for (QLineEdit* field : program->window().findChildren<QLineEdit*>())
            if (field->placeholderText() == QStringLiteral("Search"))
                return field;
        return nullptr;
    }

    std::vector<QString> children(LeftPaneModel& pane, const QModelIndex& parent)
    {
        std::vector<QString> titles;
        titles.reserve(static_cast<std::size_t>(pane.rowCount(parent)));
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
    bool usesRelay = false;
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

// The files under `folder`, relative to it.
QStringList filesUnder(const QString& folder)
{
    QStringList files;
    QDirIterator walk(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (walk.hasNext())
        files << walk.next().mid(folder.size() + 1);
    files.sort();
    return files;
}

// The action of `owner` (a menu bar, a menu) titled `title`; null when there is none.
QAction* actionTitled(const QWidget& owner, const QString& title)
{
    for (QAction* action : owner.actions())
        if (action->text() == title)
            return action;
    return nullptr;
}

// The button of the wizard's page on screen titled `title`; null until that page shows.
QPushButton* pageButton(const CopyWizardDialog& dialog, const QString& title)
{
    for (QPushButton* button : dialog.pages()->currentWidget()->findChildren<QPushButton*>())
        if (button->text() == title && button->isVisible())
            return button;
    return nullptr;
}

TEST_F(MediaEndToEnd, ASelectedTrackGoesIntoTheMediaPlayerWhenTheUserStartsTheCopy)
{
    // The player's music folder, and the library ScriptRelay keeps, are this test's own.
    const QString music = QString::fromStdString(temp.file("Music"));
    temp.write("config/user-dirs.dirs", "XDG_MUSIC_DIR=\"" + music.toStdString() + "\"\n");
    usesRelay = true;
    const std::string disk = temp.file("IPOD");
    std::string error;
    ASSERT_TRUE(DemoMediaLibrary::buildClassicIPod(disk, error)) << error;
    start(std::make_shared<FolderDisk>(disk));
    QBWindow& window = program->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(spinUntil([&] {
        return program->media().iPodFullyLoaded() && program->interfaceHandler().currentView() == QBView::IPod;
    }));

    // Music ▸ search "fern" ▸ the first track of those left.
    QLineEdit* search = searchField();
    ASSERT_TRUE(search);
    QTest::keyClicks(search, QStringLiteral("fern"));
    auto* view = qobject_cast<iPodView*>(window.viewWidget(QBView::IPod));
    ASSERT_TRUE(view);
    QBiPodMainTableView* table = view->trackTable();
    ASSERT_TRUE(spinUntil([&] { return table->model()->rowCount() == 3 && table->isVisible(); }));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(0, 1)).center());
    ASSERT_EQ(view->selectedTracks().size(), 1u);
    const iPodTrackPtr track = view->selectedTracks().front();
    ASSERT_EQ(track->title, QStringLiteral("Lanterns"));

    // File ▸ Copy Selection to Media Player, with the mouse.
    QMenuBar* bar = window.menuBar();
    QAction* fileMenu = actionTitled(*bar, QStringLiteral("File"));
    ASSERT_TRUE(fileMenu && fileMenu->menu());
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(fileMenu).center());
    QMenu* file = fileMenu->menu();
    ASSERT_TRUE(spinUntil([&] { return file->isVisible(); }));
    QAction* item = actionTitled(*file, QStringLiteral("Copy Selection to Media Player"));
    ASSERT_TRUE(item && item->isEnabled());
    QTest::mouseClick(file, Qt::LeftButton, {}, file->actionGeometry(item).center());

    // The wizard opens on its start page with the selection and the media player chosen.
    auto* dialog = window.findChild<CopyWizardDialog*>();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(spinUntil([&] { return dialog->isVisible() && pageButton(*dialog, QStringLiteral("Next")); }));
    int chosen = 0;
    for (QRadioButton* choice : dialog->findChildren<QRadioButton*>()) {
        if (choice->toolTip() == QStringLiteral("Only Selected Media (1)") ||
            choice->text() == QStringLiteral("Into the media player")) {
            EXPECT_TRUE(choice->isChecked()) << choice->text().toStdString();
            ++chosen;
        }
    }
    EXPECT_EQ(chosen, 2);
    QTest::mouseClick(pageButton(*dialog, QStringLiteral("Next")), Qt::LeftButton);
    const QBCopyWizard& wizard = program->copyWizard();
    ASSERT_TRUE(spinUntil([&] { return wizard.shownPage() > QBCopyWizard::StartPage; }));
    ASSERT_EQ(wizard.shownPage(), QBCopyWizard::OptionsPlayerPage);
    // Nothing is copied before the user starts the copy.
    EXPECT_EQ(filesUnder(music), QStringList());

    QTest::mouseClick(pageButton(*dialog, QStringLiteral("Start")), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return pageButton(*dialog, QStringLiteral("Done")) != nullptr; }));

    // The finish page counts the track and lists it; the copy log says the same.
    const QString trackFile = track->artist + "/" + track->album + "/" + track->title + ".wav";
    const MediaLibraryHandler::CopyStatistics& stats = wizard.statistics();
    QString shown;
    for (ElidedLabel* label : dialog->pages()->currentWidget()->findChildren<ElidedLabel*>())
        shown += label->fullText();
    EXPECT_TRUE(
        shown.startsWith(QStringLiteral("Processed: 1    Copied: 1    Errors: 0    Duplicates: 0    Remaining: 0")))
        << shown.toStdString();
    auto* log = dialog->pages()->currentWidget()->findChild<QTableWidget*>();
    ASSERT_TRUE(log);
    ASSERT_EQ(log->rowCount(), 1);
    EXPECT_EQ(log->item(0, 0)->text(), track->title);
    EXPECT_EQ(log->item(0, 3)->text(), QStringLiteral("Copied"));
    ASSERT_FALSE(stats.logFile.isEmpty());
    EXPECT_EQ(testsupport::TempDir::read(stats.logFile.toStdString()),
              (track->title + "\t" + track->artist + "\t" + track->album + "\tCopied\t\n").toStdString());
    // The track, and the playlist that holds it, are in the player's folder.
    const QStringList files = filesUnder(music);
    EXPECT_TRUE(files.contains(trackFile)) << files.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(testsupport::TempDir::read((music + "/" + trackFile).toStdString()),
              testsupport::TempDir::read(track->path.toStdString()));
    EXPECT_TRUE(files.contains(QStringLiteral("Quiet Evening.m3u8"))) << files.join(QLatin1Char(' ')).toStdString();

    QTest::mouseClick(pageButton(*dialog, QStringLiteral("Done")), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
}

} // namespace
