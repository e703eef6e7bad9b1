// The whole program over a simulated device, driven as a user drives it: the
// left pane's rows, the toolbar and menu items, the name sheet, the answers to
// its questions and the browser's drops; then started again over the same settings.
// One run goes over the libimobiledevice backend to a device on the other side
// of the wire instead.
#include "app/DemoDeviceBuilder.h"
#include "app/QuenbarProgram.h"
#include "backuptool/Mbdb.h"

#include "browser/QBNodeInfo.h"
#include "browser/ui/QBNSBrowser.h"
#include "browser/ui/QBNSMatrix.h"
#include "personaldata/loaders/BackupPasswordPrompt.h"
#include "personaldata/loaders/PersonalDataLoad.h"
#include "personaldata/loaders/TrevikKeychainUtils.h"
#include "platform/PathBytes.h"
#include "platform/Paths.h"
#include "platform/QtDispatcher.h"
#include "platform/UserDefaults.h"
#include "platform/Workers.h"
#include "platform/mobiledevice/libimobiledevice/LibimobiledeviceManager.h"
#include "platform/mobiledevice/simulated/SimulatedDeviceManager.h"
#include "platform/mobiledevice/simulated/SimulatedFaultSettings.h"
#include "shell/ui/NameSheet.h"
#include "shell/ui/QBCopyStepsWindow.h"
#include "shell/ui/QBNSWindowController.h"
#include "shell/ui/QBOpenPanel.h"
#include "shell/ui/QBPrefsWindowController.h"
#include "shell/ui/QBWindow.h"
#include "support/DevicePartials.h"
#include "support/FixtureDatabase.h"
#include "support/PersonalDataSchemas.h"
#include "support/QtPrinters.h"
#include "support/QuietWorkspace.h"
#include "support/ScratchDisk.h"
#include "support/ScriptedAlertPresenter.h"
#include "support/SimulatedDeviceFixture.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"
#include "support/wire/WireDevice.h"
#include "viewers/ui/NotesViewer.h"
#include "viewers/ui/SmsViewer.h"
#include "viewers/ui/VoiceMailViewer.h"
#include "viewers/ui/VoiceMemoViewer.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QDrag>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QTreeView>
#include <QUrl>
#include <QUuid>
#include <QWindow>

#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>

namespace {

// How long a wait on work that runs the backup tool once per file may take
// before it is called a hang: an encrypted backup made and read under the
// sanitizers on a machine loaded several times over takes minutes.
constexpr int kSlowWorkMs = 300000;

// Answers the backup password window from a script (Cancel once it has run out).
class ScriptedPasswords : public BackupPasswordPrompt {
public:
    PersonalDataLoadHost::PasswordAnswer askPassword(const QString& prompt, const std::optional<QString>&) override
    {
        prompts.push_back(prompt);
        if (answers.empty())
            return {true, "", false};
        const PersonalDataLoadHost::PasswordAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::deque<PersonalDataLoadHost::PasswordAnswer> answers;
    QStringList prompts;
};

using testsupport::spinUntil;

class ProgramEndToEnd : public ::testing::Test {
protected:
    ProgramEndToEnd()
    {
        // The program's folders, private to this test.
        ::setenv("XDG_CONFIG_HOME", temp.file("config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", temp.file("data").c_str(), 1);
        ::setenv("QUENBAR_SIMULATED_DEVICES", temp.file("devices").c_str(), 1);
        device.addUserApp("com.example.fieldnotes", "Field Notes", "1.0");
        device.writeFile("Media/DCIM/100APPLE/IMG_0001.JPG", "jpeg");
        device.writeFile("Apps/com.example.fieldnotes/Documents/Day 1.txt", "day one");
        // Past the first launch, which shows the help page instead.
        defaults.setBool(QStringLiteral("veryFirstLaunch"), false);
    }
    ~ProgramEndToEnd() override { stopProgram(); }

    void startProgram()
    {
        // Each run has an event loop of its own, as a new process would: no
        // call the last run left for later reaches this one.
        dispatcher = std::make_unique<platform::QtDispatcher>();
        platform::Dispatcher::setSharedInstance(dispatcher.get());
        std::shared_ptr<platform::mobiledevice::DeviceManager> manager;
        if (wire)
            manager = std::make_shared<platform::mobiledevice::LibimobiledeviceManager>(*dispatcher);
        else
            manager = simulated = std::make_shared<platform::mobiledevice::SimulatedDeviceManager>(temp.file("devices"),
                                                                                                   *dispatcher);
        program = std::make_unique<QuenbarProgram>(
            QuenbarProgram::Settings{*dispatcher, defaults, workspace, std::move(manager), &alerts, &passwords});
        program->model().mobileDevice().setBackupToolSettings(
            {backupTool, testsupport::kHangBound, std::chrono::seconds(2)});
        program->start();
        ASSERT_TRUE(spinUntil([&] { return deviceSetUp(); }));
        // The set-up ends by selecting a row again, a second after: the test
        // starts once that row's place is open, so that it overtakes nothing.
        ASSERT_TRUE(spinUntil([&] { return program->outline().selectedItem().isValid(); }));
        waitForPlaceSwitches();
    }
    // Until the place switches asked so far have ended.
    void waitForPlaceSwitches()
    {
        const auto ended = std::make_shared<bool>(false);
        program->model().afterPlaceSwitches([ended] { *ended = true; });
        ASSERT_TRUE(spinUntil([&] { return *ended; }));
    }
    // The device's set-up has run to its end: its left pane is the one shown.
    bool deviceSetUp()
    {
        return program->model().isDeviceConnected() && program->outline().dataSource() == &program->iosPane();
    }
    // Loads the Data row's kind, then copies everything its viewer shows into
    // copyFolder, emptied first.
    template <class Loaded>
    // Loads a kind, copies all it shows into the copy folder and waits for the
    // `files` the copy writes (the export may start after the call returns).
    void loadAndCopyAll(const QString& row, QBView view, Loaded loaded,
                        const std::function<int(const PersonalDataCollections&)>& files)
    {
        program->outline().selectItem(leftPaneRow(LeftPaneSection::Data, row));
        // A load extracts from a backup in a child process: bounded as a hang, not timed.
        EXPECT_TRUE(spinUntil(
            [&] {
                return loaded(program->model().personalData()) && program->interfaceHandler().currentView() == view;
            },
            kSlowWorkMs))
            << row.toStdString();
        QBPersonalDataViewer* viewer = program->viewers().viewer(view);
        ASSERT_NE(viewer, nullptr);
        const int expected = files(program->model().personalData());
        QDir(copyFolder).removeRecursively();
        QDir().mkpath(copyFolder);
        ASSERT_TRUE(viewer->collectForCopy(QBPersonalDataViewer::CopyScope::AllDisplayed));
        viewer->writeCollectedToFolder(copyFolder);
        // Audio is fetched out of the backup one file after another: slow under the sanitizers.
        EXPECT_TRUE(spinUntil(
            [&] {
                return QDir(copyFolder).entryList(QDir::Files).size() == expected &&
                       !program->interfaceHandler().loadingSheet().shown;
            },
            kSlowWorkMs))
            << row.toStdString();
    }
    QString contents(const QString& name) const
    {
        return QString::fromStdString(testsupport::TempDir::read((copyFolder + "/" + name).toStdString()));
    }
    void stopProgram()
    {
        // What the run started (listings, copies) ends before the program goes.
        if (program) {
            EXPECT_TRUE(program->finishWork(testsupport::kHangBound));
        }
        program.reset();
        platform::Dispatcher::setSharedInstance(nullptr);
        dispatcher.reset();
    }

    QModelIndex leftPaneRow(LeftPaneSection section, const QString& title)
    {
        QBOutlineViewDataSourceForiOS& pane = program->iosPane();
        const QModelIndex group = pane.sectionItem(section);
        program->outline().expandItem(group);
        for (int row = 0; row < pane.rowCount(group); ++row) {
            const QModelIndex child = pane.index(row, 0, group);
            if (pane.cell(child)->title == title)
                return child;
        }
        return {};
    }
    // Selects a row of the left pane and waits until its place is open: the
    // device is asked on a worker, and the browser shows the place after.
    void openRow(LeftPaneSection section, const QString& title)
    {
        program->outline().selectItem(leftPaneRow(section, title));
        waitForPlaceSwitches();
    }

    // Starts the program on the media partition's folders, clicked by the
    // test alone: the last place shown was the camera roll, whose restore
    // asks for no Refresh that would reload the browser under its clicks.
    void startInTheMediaPartition()
    {
        defaults.setObject(QStringLiteral("lastPosition"),
                           QVariantMap{{QStringLiteral("partition"), int(QBPartitionCameraRoll)},
                                       {QStringLiteral("path"), QString()},
                                       {QStringLiteral("App"), QStringLiteral("Camera Roll")},
                                       {QStringLiteral("isBookMark"), 0}});
        startProgram();
        openRow(LeftPaneSection::FileSystem, QStringLiteral("Media"));
        program->window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&program->window()));
    }

    // The browser's row for a device path, once its folder has been listed.
    QModelIndex browserRow(const QString& path)
    {
        QModelIndex found;
        spinUntil([&] { return (found = program->tree().indexOfPath(path)).isValid(); });
        return found;
    }

    // The browser's path in the last position saved.
    QString savedPath() const
    {
        return defaults.objectForKey(QStringLiteral("lastPosition")).toMap().value(QStringLiteral("path")).toString();
    }

    // What the browser and the place show, for a wait on a row that never came.
    std::string browserState()
    {
        const std::shared_ptr<QBNodeInfo> root = program->tree().rootNodeInfo();
        std::string state = "root " + root->absolutePath().toStdString() + " (listing state " +
                            std::to_string(int(root->listing())) + ") holds";
        for (const auto& child : root->subNodes())
            state += " \"" + child->lastPathComponent().toStdString() + "\"";
        state += "; the place is " + program->model().rootPath().toStdString() + " of partition " +
                 std::to_string(program->model().rootPartition()) + "; workers running " +
                 std::to_string(platform::Workers::sharedInstance().running());
        for (const platform::AlertRequest& alert : alerts.shown)
            state += "; alert " + alert.messageText.toStdString() + ": " + alert.informativeText.toStdString();
        return state;
    }

    // The column that shows a row of the browser.
    QBNSMatrix* columnOf(const QModelIndex& row)
    {
        QBNSBrowser& browser = program->browser();
        for (int column = 0; column <= browser.lastColumn(); ++column)
            if (browser.folderInColumn(column) == row.parent())
                return browser.matrixInColumn(column);
        return nullptr;
    }
    // Where the mouse finds a row of the browser, once its folder is listed and shown.
    std::pair<QBNSMatrix*, QPoint> rowOnScreen(const QString& path)
    {
        // A refresh may be making the columns anew: the row's comes with its listing.
        QModelIndex row;
        QBNSMatrix* column = nullptr;
        spinUntil([&] {
            row = program->tree().indexOfPath(path);
            column = row.isValid() ? columnOf(row) : nullptr;
            return column != nullptr;
        });
        if (!column) {
            ADD_FAILURE() << "no row shown for " << PathBytes::shown(path).toStdString() << "; " << browserState();
            return {nullptr, {}};
        }
        column->scrollTo(row);
        return {column, column->visualRect(row).center()};
    }
    void clickRow(const QString& path, Qt::KeyboardModifiers modifiers = {})
    {
        if (const auto [column, at] = rowOnScreen(path); column)
            QTest::mouseClick(column->viewport(), Qt::LeftButton, modifiers, at);
    }
    // Presses the mouse on a row and moves it away: what the drag started there carries.
    QByteArray dragRow(const QString& path)
    {
        const auto [column, at] = rowOnScreen(path);
        if (!column)
            return {};
        QTest::mousePress(column->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseMove(column->viewport(), at + QPoint(0, 2));
        QTest::mouseMove(column->viewport(), at + QPoint(0, 2 + 2 * QApplication::startDragDistance()));
        // The drag has run its course (no window system takes it here); its
        // data goes once the event loop runs again.
        QByteArray carried;
        for (QDrag* drag : program->browser().findChildren<QDrag*>())
            carried = drag->mimeData()->data(DeviceItemsMimeData::kMimeType);
        QTest::mouseRelease(column->viewport(), Qt::LeftButton, {},
                            at + QPoint(0, 2 + 2 * QApplication::startDragDistance()));
        return carried;
    }

    void answerNameSheet(const QString& name)
    {
        NameSheet* sheet = program->window().nameSheet();
        ASSERT_TRUE(spinUntil([&] { return sheet->isVisible(); }));
        sheet->setText(name);
        sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    }

    bool onDevice(const std::string& relative) const { return std::filesystem::exists(device.path(relative)); }

    // The demo device's messages with their attachments and the contacts who
    // sent them, in this device's backup.
    void addDemoMessages()
    {
        const std::string demo = DemoDeviceBuilder().build(temp.file("demo"));
        ASSERT_FALSE(demo.empty());
        for (const char* folder : {"BackupSource/HomeDomain/Library/SMS", "BackupSource/HomeDomain/Library/AddressBook",
                                   "BackupSource/MediaDomain/Library/SMS"}) {
            std::filesystem::create_directories(device.path(folder));
            std::filesystem::copy(temp.file("demo/" + demo + "/" + folder), device.path(folder),
                                  std::filesystem::copy_options::recursive);
        }
    }
    // Selects the Messages row and waits until the viewer shows what was loaded.
    void showMessages()
    {
        program->outline().selectItem(leftPaneRow(LeftPaneSection::Data, QStringLiteral("Messages")));
        waitUntilShown(&PersonalDataCollections::smsDbLoaded, QBView::Sms);
    }
    // Until a kind is loaded and its view shown, its load over.
    void waitUntilShown(bool PersonalDataCollections::*loaded, QBView view)
    {
        // The first load makes the backup: bounded as a hang, not timed.
        ASSERT_TRUE(spinUntil(
            [&] {
                return program->model().personalData().*loaded && program->interfaceHandler().currentView() == view &&
                       !program->interfaceHandler().isLoadingShown();
            },
            kSlowWorkMs));
    }
    // A picture the demo device's messages carry, as its sources hold it.
    std::string demoAttachment(const QString& name)
    {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(temp.file("demo")))
            if (entry.path().filename() == name.toStdString())
                return entry.path().string();
        ADD_FAILURE() << "no attachment " << name.toStdString();
        return {};
    }
    // Answers the open panel that Copy to Computer shows with a folder.
    void chooseFolderInOpenPanel(const QString& folder)
    {
        QBOpenPanel* panel = shownWindow<QBOpenPanel>();
        ASSERT_NE(panel, nullptr);
        panel->setDirectory(folder);
        panel->accept();
    }
    // The shown top-level window of a kind, if there is one.
    template <class Window>
    static Window* visibleWindow()
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<Window*>(widget); window && window->isVisible())
                return window;
        return nullptr;
    }
    // The same, once there is one.
    template <class Window>
    static Window* shownWindow()
    {
        Window* found = nullptr;
        spinUntil([&] { return (found = visibleWindow<Window>()) != nullptr; });
        return found;
    }
    // Saves into a folder from the open panel: the panel goes there and its
    // Save button is clicked.
    void saveInFolderFromOpenPanel(const QString& folder)
    {
        QBOpenPanel* panel = shownWindow<QBOpenPanel>();
        ASSERT_NE(panel, nullptr);
        // The user acts on the panel once it is there to see.
        ASSERT_TRUE(spinUntil([&] { return QApplication::activeWindow() == panel; }));
        panel->setDirectory(folder);
        QPushButton* save = panel->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open);
        ASSERT_NE(save, nullptr);
        QTest::mouseClick(save, Qt::LeftButton);
    }
    // The window that has the keyboard, once it is a window the user sees.
    static QWindow* keyboardWindow()
    {
        QWindow* keyboard = nullptr;
        spinUntil([&] {
            keyboard = QGuiApplication::focusWindow();
            return keyboard && keyboard->isVisible();
        });
        return keyboard && keyboard->isVisible() ? keyboard : nullptr;
    }
    // A key pressed as on the keyboard: into the window that has it.
    static void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWindow* keyboard = keyboardWindow();
        ASSERT_NE(keyboard, nullptr) << "no window shown has the keyboard";
        QTest::keyClick(keyboard, key, modifiers);
    }
    // A click on a toolbar button, once it is enabled.
    void clickToolbarButton(const QString& identifier)
    {
        QAction* action = program->window().toolbarAction(identifier);
        ASSERT_TRUE(spinUntil([&] { return action->isEnabled(); })) << identifier.toStdString();
        QTest::mouseClick(program->window().toolBar()->widgetForAction(action), Qt::LeftButton);
    }
    // A click on a row of the left pane.
    void clickLeftPaneRow(LeftPaneSection section, const QString& title)
    {
        QTreeView* pane = program->window().leftPane();
        const QModelIndex row = leftPaneRow(section, title);
        ASSERT_TRUE(row.isValid()) << title.toStdString();
        QTest::mouseClick(pane->viewport(), Qt::LeftButton, {}, pane->visualRect(row).center());
    }
    // An item of a menu of the menu bar, chosen with the mouse.
    void chooseMenuItem(const QString& menuTitle, const QString& itemTitle)
    {
        QMenuBar* bar = program->window().menuBar();
        QMenu* menu = nullptr;
        for (QAction* action : bar->actions())
            if (action->text() == menuTitle) {
                menu = action->menu();
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(action).center());
            }
        ASSERT_NE(menu, nullptr) << menuTitle.toStdString();
        ASSERT_TRUE(spinUntil([&] { return menu->isVisible(); }));
        for (QAction* item : menu->actions())
            if (item->text() == itemTitle)
                return QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        ADD_FAILURE() << "no item " << itemTitle.toStdString();
    }

    // A backup tool that, while the file `cutMarker` is there, holds a full
    // backup until the test has taken the device away: it writes
    // `startedMarker` and waits for `goMarker`, then carries on with the real
    // tool or, for a device whose folder can still be read once it is
    // unplugged, fails as the backup of a device gone does.
    void holdBackupsWhileCut(bool failOnceHeld)
    {
        backupTool = temp.write("backup-tool.sh", "#!/bin/sh\n"
                                                  "if [ \"$1\" = --backup ] && [ -e '" +
                                                      cutMarker +
                                                      "' ]; then\n"
                                                      "  touch '" +
                                                      startedMarker +
                                                      "'; i=0\n"
                                                      "  while [ ! -e '" +
                                                      goMarker +
                                                      "' ] && [ $i -lt 6000 ]; do\n"
                                                      "    sleep 0.05; i=$((i + 1))\n"
                                                      "  done\n" +
                                                      (failOnceHeld ? "  exit 1\n" : "") +
                                                      "fi\n"
                                                      "exec '" QUENBAR_BACKUP_TOOL "' \"$@\"\n");
        ::chmod(backupTool.c_str(), 0755);
    }
    // Takes the device away once the held backup has started, then lets the backup tool go on.
    void cutTheBackup(const std::function<void()>& unplug)
    {
        ASSERT_TRUE(spinUntil([&] { return std::filesystem::exists(startedMarker); }, kSlowWorkMs));
        unplug();
        ASSERT_TRUE(spinUntil([&] { return !program->model().isDeviceConnected(); }));
        temp.write("go", "");
    }
    // The alert titled `title` once the load has ended.
    std::optional<platform::AlertRequest> alertOnceLoadEnded(const QString& title)
    {
        std::optional<platform::AlertRequest> found;
        spinUntil(
            [&] {
                for (const platform::AlertRequest& alert : alerts.shown)
                    if (alert.messageText == title)
                        found = alert;
                return found && !program->interfaceHandler().isLoadingShown();
            },
            kSlowWorkMs);
        return found;
    }

    QStringList conversationsShown()
    {
        QStringList names;
        const QAbstractItemModel* model = program->smsViewer().nameTableView()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            names << model->index(row, 0).data().toString();
        return names;
    }

    // Two notes on the device; the path of their database there.
    std::string writeTwoNotes()
    {
        const std::string notes = device.path("BackupSource/HomeDomain/Library/Notes/notes.sqlite");
        testsupport::FixtureDatabase(notes)
            .exec(testsupport::schemas::kNotes)
            .exec("INSERT INTO ZNOTEBODY VALUES (1, 3, 1, 1, 'Milk'), (2, 3, 1, 2, 'Call back');"
                  "INSERT INTO ZNOTE VALUES (1, 4, 1, 0, 1, 100, 200, 'Shopping', 'Milk'),"
                  " (2, 4, 1, 0, 2, 100, 300, 'Phone', 'Call back');");
        return notes;
    }

    std::string lastBackupManifest() const
    {
        return platform::Paths::backupsDir() + "/" + device.udid() + "/Manifest.plist";
    }

    // The last complete backup dated 1300000000, a note added on the device
    // since (to `notes`, as writeTwoNotes() made it), and Refresh.
    void refreshWithANoteAddedSince(const std::string& notes)
    {
        const utimbuf madeAt{1300000000, 1300000000};
        ASSERT_EQ(::utime(lastBackupManifest().c_str(), &madeAt), 0);
        testsupport::FixtureDatabase(notes).exec(
            "INSERT INTO ZNOTEBODY VALUES (3, 3, 1, 3, 'Tickets');"
            "INSERT INTO ZNOTE VALUES (3, 4, 1, 0, 3, 100, 400, 'Trip', 'Tickets');");
        program->window().toolbarAction(QStringLiteral("Refresh"))->trigger();
    }

    // Selects Notes and waits until they are shown.
    void showNotes()
    {
        program->outline().selectItem(leftPaneRow(LeftPaneSection::Data, QStringLiteral("Notes")));
        waitUntilShown(&PersonalDataCollections::notesLoaded, QBView::Notes);
    }

    // The next start goes over the wire to the device folder.
    void serveOverWire()
    {
        wire = std::make_unique<testsupport::WireDevice>(temp.file("usbmuxd.sock"), device.folder());
        ASSERT_TRUE(wire->start());
        ::setenv("USBMUXD_SOCKET_ADDRESS", wire->socketAddress().c_str(), 1);
    }

    testsupport::TempDir temp;
    testsupport::SimulatedDeviceFixture device{temp.file("devices")};
    // The markers of holdBackupsWhileCut.
    const std::string cutMarker = temp.file("cut"), startedMarker = temp.file("started"), goMarker = temp.file("go");
    // Where loadAndCopyAll copies to.
    QString copyFolder = QString::fromStdString(temp.file("copies"));
    std::unique_ptr<platform::QtDispatcher> dispatcher;
    platform::UserDefaults defaults{temp.file("Quenbar.plist")};
    testsupport::ScriptedAlertPresenter alerts;
    ScriptedPasswords passwords;
    testsupport::QuietWorkspace workspace;
    std::unique_ptr<testsupport::WireDevice> wire;
    // What the program runs as quenbar-backup.
    std::string backupTool = QUENBAR_BACKUP_TOOL;
    std::shared_ptr<platform::mobiledevice::SimulatedDeviceManager> simulated;
    std::unique_ptr<QuenbarProgram> program;
};

TEST_F(ProgramEndToEnd, ThePhotoViewEmptiesWhenTheDeviceGoes)
{
    startProgram();
    QBCameraInterfaceHandler& photos = program->photos();
    program->outline().selectItem(leftPaneRow(LeftPaneSection::Photos, QStringLiteral("Camera Roll")));
    ASSERT_TRUE(spinUntil([&] { return photos.model().rowCount() == 1; }));
    photos.selection().select(photos.model().index(0), QItemSelectionModel::Select);

    ASSERT_TRUE(simulated->unplug(device.udid()));
    ASSERT_TRUE(spinUntil([&] { return !program->model().isDeviceConnected(); }));
    EXPECT_EQ(photos.model().rowCount(), 0);
    EXPECT_FALSE(photos.hasSelectedPhotos());
}

TEST_F(ProgramEndToEnd, F1ShowsTheHelpPageAndNothingElse)
{
    startProgram();
    QBWindow& window = program->window();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTreeView* pane = window.leftPane();
    const QModelIndex cameraRoll = leftPaneRow(LeftPaneSection::Photos, QStringLiteral("Camera Roll"));
    QTest::mouseClick(pane->viewport(), Qt::LeftButton, {}, pane->visualRect(cameraRoll).center());
    ASSERT_TRUE(spinUntil([&] { return program->interfaceHandler().currentView() == QBView::Camera; }));
    waitForPlaceSwitches();
    const std::size_t alertsBefore = alerts.shown.size();

    // Pressed on the photos, then again on the help page.
    for (int press = 0; press < 2; ++press) {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : &window, Qt::Key_F1);
        ASSERT_TRUE(spinUntil([&] { return program->interfaceHandler().currentView() == QBView::Help; }));
        waitForPlaceSwitches();
    }
    for (std::size_t alert = alertsBefore; alert < alerts.shown.size(); ++alert)
        ADD_FAILURE() << "F1 asked: " << alerts.shown[alert].messageText.toStdString();
    EXPECT_EQ(program->interfaceHandler().currentView(), QBView::Help);
    EXPECT_EQ(program->model().rootPartition(), QBPartitionCameraRoll);
}

TEST_F(ProgramEndToEnd, WhenTheDeviceComesBackTheRightPaneShowsThePlaceSelected)
{
    startProgram();
    openRow(LeftPaneSection::FileSystem, QStringLiteral("Media"));
    ASSERT_TRUE(browserRow(QStringLiteral("/DCIM")).isValid());
    program->browser().setPath(QStringLiteral("/DCIM/100APPLE/IMG_0001.JPG"));
    // Saved a moment after the browser moves: an earlier save may hold its
    // first folder, and nothing is saved once the device has gone.
    ASSERT_TRUE(spinUntil([&] { return savedPath() == QStringLiteral("/DCIM/100APPLE/IMG_0001.JPG"); }));

    ASSERT_TRUE(simulated->unplug(device.udid()));
    ASSERT_TRUE(spinUntil([&] { return program->interfaceHandler().currentView() == QBView::DetectionAlert; }));
    ASSERT_TRUE(simulated->plugIn(device.udid()));
    ASSERT_TRUE(spinUntil([&] { return deviceSetUp(); }));
    EXPECT_EQ(program->interfaceHandler().statusLine().text, program->model().getDeviceName() + " Connected");
    // The last position names no row of its own: the browser shows it all the same.
    EXPECT_TRUE(spinUntil([&] { return program->interfaceHandler().currentView() == QBView::Browser; }));
    EXPECT_EQ(program->model().rootPartition(), QBPartitionMedia);
    EXPECT_TRUE(browserRow(QStringLiteral("/DCIM/100APPLE/IMG_0001.JPG")).isValid()) << browserState();
}

TEST_F(ProgramEndToEnd, FilesFoldersAndShortcutsOnTheDevice)
{
    startProgram();
    EXPECT_EQ(program->interfaceHandler().statusLine().text,
              program->model().getDeviceName() + QStringLiteral(" Connected"));
    EXPECT_FALSE(program->model().getDeviceName().isEmpty());
    ASSERT_TRUE(leftPaneRow(LeftPaneSection::Apps, QStringLiteral("Field Notes")).isValid());

    // The media partition, after its warning.
    openRow(LeftPaneSection::FileSystem, QStringLiteral("Media"));
    ASSERT_TRUE(browserRow(QStringLiteral("/DCIM")).isValid());
    EXPECT_EQ(alerts.shown.at(0).messageText, QStringLiteral("Media Partition"));

    // A new folder, renamed, then kept as a shortcut.
    program->window().toolbarAction(QStringLiteral("CreateFolder"))->trigger();
    answerNameSheet(QStringLiteral("Holiday"));
    ASSERT_TRUE(spinUntil([&] { return onDevice("Media/Holiday"); }));
    program->browser().selectItems({browserRow(QStringLiteral("/Holiday"))});
    program->window().menuAction(QBInterfaceHandler::MenuItem::Rename)->trigger();
    answerNameSheet(QStringLiteral("Trip"));
    ASSERT_TRUE(spinUntil([&] { return onDevice("Media/Trip") && !onDevice("Media/Holiday"); }));
    program->browser().selectItems({browserRow(QStringLiteral("/Trip"))});
    program->window().menuAction(QBInterfaceHandler::MenuItem::AddShortCut)->trigger();
    answerNameSheet(QStringLiteral("My Trip"));
    ASSERT_TRUE(leftPaneRow(LeftPaneSection::Shortcuts, QStringLiteral("My Trip")).isValid());

    // Deleted after its question ("Yes").
    program->browser().selectItems({browserRow(QStringLiteral("/Trip"))});
    program->window().toolbarAction(QStringLiteral("Delete"))->trigger();
    ASSERT_TRUE(spinUntil([&] { return !onDevice("Media/Trip"); }));
    EXPECT_EQ(alerts.shown.back().messageText, QStringLiteral("Delete item"));
    // An app's documents, once its container is the place: asked while the
    // delete's worker may still hold the device, the switch waits its turn.
    openRow(LeftPaneSection::Apps, QStringLiteral("Field Notes"));
    ASSERT_TRUE(browserRow(QStringLiteral("/Documents/Day 1.txt")).isValid()) << browserState();
    // The browser's path starts at the place's folder, here the app's Documents.
    program->browser().setPath(QStringLiteral("/Day 1.txt"));
    ASSERT_TRUE(spinUntil([&] { return program->browser().path() == QStringLiteral("/Day 1.txt"); }));
    ASSERT_TRUE(spinUntil([&] { return savedPath() == QStringLiteral("/Day 1.txt"); }));
    program->willTerminate();

    // Started again: the shortcut is still there and the last place comes back.
    const QVariantMap lastPosition = defaults.dictionaryForKey(QStringLiteral("lastPosition"));
    EXPECT_EQ(lastPosition.value(QStringLiteral("App")).toString(), QStringLiteral("Field Notes"));
    stopProgram();
    startProgram();
    EXPECT_TRUE(leftPaneRow(LeftPaneSection::Shortcuts, QStringLiteral("My Trip")).isValid());
    ASSERT_TRUE(spinUntil([&] { return program->browser().path() == QStringLiteral("/Day 1.txt"); }))
        << program->browser().path().toStdString();
    EXPECT_EQ(program->model().currentAppBundleIdentifier(), QStringLiteral("com.example.fieldnotes"));
    // Nothing went wrong on the way: the only questions were the two expected.
    for (const platform::AlertRequest& alert : alerts.shown)
        EXPECT_TRUE(alert.messageText == QLatin1String("Media Partition") ||
                    alert.messageText == QLatin1String("Delete item"))
            << alert.messageText.toStdString() << ": " << alert.informativeText.toStdString();
}

// The file actions take what the mouse and the keys chose in the browser.
TEST_F(ProgramEndToEnd, TheBrowsersActionsFollowTheMouseAndTheKeys)
{
    device.writeFile("Media/Trip/notes.txt", "trip notes");
    startProgram();
    openRow(LeftPaneSection::FileSystem, QStringLiteral("Media"));
    QBWindow& window = program->window();
    QBNSBrowser& browser = program->browser();
    // A click brings the window forward as the desktop does, also after a sheet.
    const auto click = [&](int column, const QString& path) {
        window.activateWindow();
        ASSERT_TRUE(spinUntil([&] { return QApplication::activeWindow() == &window; }));
        // The row is looked up with its column, after the last turn of the event
        // loop: a reload meanwhile makes its rows anew.
        QModelIndex row;
        QBNSMatrix* matrix = nullptr;
        ASSERT_TRUE(spinUntil([&] {
            row = program->tree().indexOfPath(path);
            return row.isValid() && (matrix = browser.matrixInColumn(column)) && matrix->isVisible();
        })) << path.toStdString();
        QTest::mouseClick(matrix->viewport(), Qt::LeftButton, {}, matrix->visualRect(row).center());
    };
    const auto press = [](Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); };

    // New Folder goes into the folder clicked last, though a file in it was selected.
    click(0, QStringLiteral("/Trip"));
    click(1, QStringLiteral("/Trip/notes.txt"));
    click(0, QStringLiteral("/Trip"));
    window.toolbarAction(QStringLiteral("CreateFolder"))->trigger();
    answerNameSheet(QStringLiteral("Days"));
    ASSERT_TRUE(spinUntil([&] { return onDevice("Media/Trip/Days"); })) << browserState();
    // The browser shows it once it has read the device again.
    ASSERT_TRUE(spinUntil([&] {
        return browserRow(QStringLiteral("/Trip/Days")).isValid() && !program->interfaceHandler().isSpinning();
    }));

    // The keyboard is still where it was, also when a Refresh has just begun
    // to read the place again (the one asked at start-up comes late on a busy
    // machine): into the folder with Right, down to the file: F2 renames it,
    // Delete removes it after its question.
    window.activateWindow();
    ASSERT_TRUE(spinUntil([&] { return QApplication::activeWindow() == &window; }));
    window.toolbarAction(QStringLiteral("Refresh"))->trigger();
    press(Qt::Key_Right);
    ASSERT_TRUE(spinUntil([&] { return browser.path() == QStringLiteral("/Trip/Days"); }))
        << browser.path().toStdString();
    press(Qt::Key_Down);
    ASSERT_EQ(browser.path(), QStringLiteral("/Trip/notes.txt"));
    press(Qt::Key_F2);
    NameSheet* sheet = window.nameSheet();
    ASSERT_TRUE(spinUntil([&] { return sheet->isVisible(); }));
    EXPECT_EQ(sheet->text(), QStringLiteral("notes.txt"));
    answerNameSheet(QStringLiteral("diary.txt"));
    ASSERT_TRUE(spinUntil([&] { return onDevice("Media/Trip/diary.txt") && !onDevice("Media/Trip/notes.txt"); }));
    const std::size_t asked = alerts.shown.size();
    ASSERT_TRUE(spinUntil([&] {
        return browserRow(QStringLiteral("/Trip/diary.txt")).isValid() && !program->interfaceHandler().isSpinning();
    }));
    click(1, QStringLiteral("/Trip/diary.txt"));
    press(Qt::Key_Delete);
    ASSERT_TRUE(spinUntil([&] { return !onDevice("Media/Trip/diary.txt"); }));
    ASSERT_GT(alerts.shown.size(), asked);
    EXPECT_EQ(alerts.shown[asked].messageText, QStringLiteral("Delete item"));
}

// A copy whose progress came and went leaves the keyboard with the window:
// the keys of the file actions act on the file clicked next.
TEST_F(ProgramEndToEnd, TheKeysActOnTheFileClickedAfterACopyShowedItsProgress)
{
    device.writeFile("Media/Trip/notes.txt", "trip notes");
    startInTheMediaPartition();
    QBWindow& window = program->window();
    QBInterfaceHandler& handler = program->interfaceHandler();
    bool progressShown = false;
    QObject::connect(&handler, &QBInterfaceHandler::loadingSheetChanged, &window,
                     [&] { progressShown = progressShown || handler.loadingSheet().shown; });

    clickRow(QStringLiteral("/Trip"));
    clickRow(QStringLiteral("/Trip/notes.txt"));
    clickToolbarButton(QStringLiteral("CopyToComputer"));
    QDir().mkpath(copyFolder);
    saveInFolderFromOpenPanel(copyFolder);
    // The copy has shown its progress and ended.
    ASSERT_TRUE(spinUntil(
        [&] { return progressShown && !handler.isLoadingShown() && QFileInfo::exists(copyFolder + "/notes.txt"); }));

    // F2 renames the file clicked; Escape leaves it as it is.
    clickRow(QStringLiteral("/Trip/notes.txt"));
    pressKey(Qt::Key_F2);
    NameSheet* sheet = window.nameSheet();
    // Each key goes to a window once the user sees it there.
    ASSERT_TRUE(spinUntil([&] { return QApplication::activeWindow() == sheet; }));
    EXPECT_EQ(sheet->text(), QStringLiteral("notes.txt"));
    pressKey(Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return !sheet->isVisible(); }));
    // Ctrl+I tells about it.
    clickRow(QStringLiteral("/Trip/notes.txt"));
    pressKey(Qt::Key_I, Qt::ControlModifier);
    QPointer<QBNSWindowController> info = shownWindow<QBNSWindowController>();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->windowTitle(), QStringLiteral("notes Info"));
    ASSERT_TRUE(spinUntil([&] { return QApplication::activeWindow() == info; }));
    pressKey(Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return !info || !info->isVisible(); }));
    // Delete removes it, after its question.
    const std::size_t asked = alerts.shown.size();
    clickRow(QStringLiteral("/Trip/notes.txt"));
    pressKey(Qt::Key_Delete);
    ASSERT_TRUE(spinUntil([&] { return !onDevice("Media/Trip/notes.txt"); })) << browserState();
    ASSERT_GT(alerts.shown.size(), asked);
    EXPECT_EQ(alerts.shown[asked].messageText, QStringLiteral("Delete item"));
}

// Refresh keeps the rows the user selected: Copy to Computer takes them all after it.
TEST_F(ProgramEndToEnd, RefreshKeepsTheRowsSelectedForTheFileActions)
{
    device.writeFile("Media/Trip/notes.txt", "trip notes");
    device.writeFile("Media/Trip/plan.txt", "trip plan");
    startInTheMediaPartition();
    QBInterfaceHandler& handler = program->interfaceHandler();
    clickRow(QStringLiteral("/Trip"));
    clickRow(QStringLiteral("/Trip/notes.txt"));
    clickRow(QStringLiteral("/Trip/plan.txt"), Qt::ControlModifier);
    clickToolbarButton(QStringLiteral("Refresh"));
    // The place has been read again.
    ASSERT_TRUE(spinUntil([&] { return !handler.isSpinning(); }));
    QStringList selected;
    for (const QModelIndex& row : program->browser().selectedItems())
        selected << program->tree().nodeInfo(row)->lastPathComponent();
    ASSERT_EQ(selected, (QStringList{"notes.txt", "plan.txt"}));

    clickToolbarButton(QStringLiteral("CopyToComputer"));
    QDir().mkpath(copyFolder);
    saveInFolderFromOpenPanel(copyFolder);
    ASSERT_TRUE(spinUntil([&] {
        return QFileInfo::exists(copyFolder + "/notes.txt") && QFileInfo::exists(copyFolder + "/plan.txt") &&
               !handler.isLoadingShown();
    }));
    EXPECT_FALSE(QFileInfo::exists(copyFolder + "/Trip"));
}

// Each dialog and sheet the user opens takes the keyboard, in its first field,
// and gives it back to the window when it closes.
TEST_F(ProgramEndToEnd, EachDialogTakesTheKeyboardWhenItOpensAndGivesItBackWhenItCloses)
{
    device.writeFile("Media/Trip/notes.txt", "trip notes");
    // Each read from the device moves 64 bytes: the copy of this file goes on until it is stopped.
    const std::string big = device.writeFile("Media/Trip/big.bin", "");
    std::filesystem::resize_file(big, 256 * 1024 * 1024); // sparse
    platform::mobiledevice::SimulatedFaultSettings slowReads;
    slowReads.maxReadBytes = 64;
    device.writeFaults(slowReads);
    startInTheMediaPartition();
    QBWindow& window = program->window();
    QDir().mkpath(copyFolder);

    const auto nameSheet = [&]() -> QWidget* { return window.nameSheet()->isVisible() ? window.nameSheet() : nullptr; };
    const auto nameField = [](QWidget* sheet) -> QWidget* { return sheet->findChild<QLineEdit*>(); };
    const auto openPanel = []() -> QWidget* { return visibleWindow<QBOpenPanel>(); };
    const auto panelNameField = [](QWidget* panel) -> QWidget* {
        return panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    };
    const auto escape = [] { pressKey(Qt::Key_Escape); };
    const auto clickAndPress = [&](const QString& path, Qt::Key key, Qt::KeyboardModifiers modifiers) {
        return [&, path, key, modifiers] {
            clickRow(path);
            pressKey(key, modifiers);
        };
    };
    const auto clickAndToolbar = [&](const QString& path, const QString& identifier) {
        return [&, path, identifier] {
            clickRow(path);
            clickToolbarButton(identifier);
        };
    };
    struct Dialog {
        const char* name;
        std::function<void()> open;
        // The dialog, once it is shown.
        std::function<QWidget*()> shown;
        // Where the keyboard is in it: none for a window without a field.
        std::function<QWidget*(QWidget*)> firstField;
        std::function<void()> close;
    };
    const Dialog dialogs[] = {
        {"New Folder", clickAndToolbar(QStringLiteral("/Trip"), QStringLiteral("CreateFolder")), nameSheet, nameField,
         escape},
        {"Rename", clickAndPress(QStringLiteral("/Trip/notes.txt"), Qt::Key_F2, Qt::NoModifier), nameSheet, nameField,
         escape},
        {"New Shortcut", clickAndPress(QStringLiteral("/Trip/notes.txt"), Qt::Key_D, Qt::ControlModifier), nameSheet,
         nameField, escape},
        {"Get Info", clickAndPress(QStringLiteral("/Trip/notes.txt"), Qt::Key_I, Qt::ControlModifier),
         [] { return visibleWindow<QBNSWindowController>(); }, [](QWidget*) -> QWidget* { return nullptr; }, escape},
        {"Copy to Computer", clickAndToolbar(QStringLiteral("/Trip/notes.txt"), QStringLiteral("CopyToComputer")),
         openPanel, panelNameField, escape},
        {"Copy to Device", clickAndToolbar(QStringLiteral("/Trip"), QStringLiteral("CopyToDevice")), openPanel,
         panelNameField, escape},
        {"Preferences", [&] { chooseMenuItem(QStringLiteral("Quenbar"), QStringLiteral("Preferences...")); },
         [&]() -> QWidget* {
             QWidget* preferences = &program->preferencesWindow();
             return preferences->isVisible() ? preferences : nullptr;
         },
         [](QWidget* preferences) -> QWidget* {
             for (QCheckBox* box : preferences->findChildren<QCheckBox*>())
                 if (box->isVisible())
                     return box;
             return nullptr;
         },
         escape},
        {"Copy progress",
         [&] {
             clickAndToolbar(QStringLiteral("/Trip/big.bin"), QStringLiteral("CopyToComputer"))();
             saveInFolderFromOpenPanel(copyFolder);
         },
         [&]() -> QWidget* { return window.loadingSheet()->isVisible() ? window.loadingSheet() : nullptr; },
         [](QWidget* sheet) -> QWidget* { return sheet->findChild<QPushButton*>(); },
         [&] { QTest::mouseClick(window.loadingSheet()->findChild<QPushButton*>(), Qt::LeftButton); }},
    };
    for (const Dialog& dialog : dialogs) {
        SCOPED_TRACE(dialog.name);
        dialog.open();
        QWidget* shown = nullptr;
        ASSERT_TRUE(spinUntil([&] { return (shown = dialog.shown()) != nullptr; }));
        ASSERT_TRUE(spinUntil([&] { return QApplication::activeWindow() == shown; }));
        EXPECT_EQ(keyboardWindow(), shown->windowHandle());
        if (QWidget* field = dialog.firstField(shown))
            EXPECT_EQ(QApplication::focusWidget(), field);
        else
            EXPECT_TRUE(!QApplication::focusWidget() || shown->isAncestorOf(QApplication::focusWidget()));
        dialog.close();
        ASSERT_TRUE(spinUntil([&] { return !dialog.shown(); }));
        EXPECT_EQ(keyboardWindow(), window.windowHandle());
        EXPECT_TRUE(spinUntil([&] { return QApplication::activeWindow() == &window; }));
    }
    // The copy stopped and left nothing; no dialog did anything.
    ASSERT_TRUE(spinUntil([] { return platform::Workers::sharedInstance().running() == 0; }));
    EXPECT_FALSE(QFileInfo::exists(copyFolder + "/big.bin"));
    EXPECT_FALSE(leftPaneRow(LeftPaneSection::Shortcuts, QStringLiteral("notes")).isValid());
}

// The records of the last complete backup, shown once the device has left
// during a backup, keep the toolbar: it follows the view shown.
TEST_F(ProgramEndToEnd, AViewerShowingTheLastBackupAfterTheDeviceLeftKeepsTheToolbar)
{
    writeTwoNotes();
    holdBackupsWhileCut(true);
    startInTheMediaPartition();
    QBWindow& window = program->window();
    clickLeftPaneRow(LeftPaneSection::Data, QStringLiteral("Notes"));
    waitUntilShown(&PersonalDataCollections::notesLoaded, QBView::Notes);

    // Refreshed, the device leaves during the backup: the last one's notes stay.
    temp.write("cut", "");
    clickToolbarButton(QStringLiteral("Refresh"));
    cutTheBackup([&] { simulated->unplug(device.udid()); });
    ASSERT_TRUE(alertOnceLoadEnded(QStringLiteral("Device Disconnected"))) << browserState();
    ASSERT_TRUE(spinUntil([&] { return program->interfaceHandler().currentView() == QBView::Notes; }));
    EXPECT_EQ(program->notesViewer().tableView()->model()->rowCount(), 2);
    QToolBar* toolbar = window.toolBar();
    EXPECT_TRUE(spinUntil([&] { return toolbar->isVisible(); }));
    QAction* showToolbar = window.menuAction(QBInterfaceHandler::MenuItem::ShowToolBar);
    EXPECT_TRUE(showToolbar->isEnabled());
    EXPECT_TRUE(showToolbar->isChecked());
    // View > Show Toolbar hides it and shows it again.
    chooseMenuItem(QStringLiteral("View"), QStringLiteral("Show Toolbar"));
    EXPECT_TRUE(spinUntil([&] { return !toolbar->isVisible(); }));
    chooseMenuItem(QStringLiteral("View"), QStringLiteral("Show Toolbar"));
    EXPECT_TRUE(spinUntil([&] { return toolbar->isVisible(); }));
}

TEST_F(ProgramEndToEnd, AFailedLoadSaysWhyAndStaysOnItsKindForRefresh)
{
    // The device's backup holds no contacts database, so their load fails.
    startProgram();
    QBNSOutlineView& outline = program->outline();
    const QModelIndex media = leftPaneRow(LeftPaneSection::FileSystem, QStringLiteral("Media"));
    outline.selectItem(media);
    ASSERT_TRUE(browserRow(QStringLiteral("/DCIM")).isValid());
    ASSERT_EQ(alerts.shown.size(), 1u); // the warning, answered OK

    // The record is the callback's own: an alert may still come while the fixture ends the program.
    const auto selectedAtAlerts = std::make_shared<QStringList>();
    alerts.onShown = [selectedAtAlerts, &outline] { *selectedAtAlerts << outline.selectedItem().data().toString(); };
    const QModelIndex contacts = leftPaneRow(LeftPaneSection::Data, QStringLiteral("Contacts"));
    outline.selectItem(contacts);
    // The load backs the device up and runs the backup tool first. Once the
    // alert is closed the kind's empty view stays, its row selected, for Refresh.
    ASSERT_TRUE(spinUntil(
        [&] { return alerts.shown.size() > 1 && program->interfaceHandler().currentView() == QBView::AddressBook; },
        kSlowWorkMs));
    EXPECT_EQ(selectedAtAlerts->back(), QStringLiteral("Contacts"));
    EXPECT_EQ(outline.selectedItem(), contacts);
    EXPECT_FALSE(program->model().personalData().addressBookLoaded);
    // Never asked about Media a second time.
    EXPECT_EQ(alerts.shown.size(), 2u);
}

TEST_F(ProgramEndToEnd, SelectAllCopyAndTheContextMenuInTheBrowser)
{
    device.writeFile("Media/Trip/notes.txt", "trip notes");
    startProgram();
    openRow(LeftPaneSection::FileSystem, QStringLiteral("Media"));
    ASSERT_TRUE(browserRow(QStringLiteral("/Trip")).isValid());
    ASSERT_TRUE(browserRow(QStringLiteral("/DCIM")).isValid());
    QBNSBrowser& browser = program->browser();
    browser.matrixInColumn(0)->setFocus();

    // Select All takes every item of the column; Copy puts their paths on the clipboard.
    program->window().refreshEditCommands();
    program->window().menuAction(QBInterfaceHandler::MenuItem::SelectAll)->trigger();
    const int items = program->tree().rowCount(QModelIndex());
    EXPECT_GE(items, 2);
    EXPECT_EQ(browser.selectedItems().size(), items);
    program->window().menuAction(QBInterfaceHandler::MenuItem::Copy)->trigger();
    const QStringList copied = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'));
    EXPECT_EQ(copied.size(), items);
    EXPECT_TRUE(copied.contains(QStringLiteral("/Trip")));

    // A right click shows the actions for the selection.
    browser.selectItems({browserRow(QStringLiteral("/Trip"))});
    Q_EMIT browser.contextMenuRequested(browser.mapToGlobal(QPoint(20, 20)));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->actions().contains(program->window().menuAction(QBInterfaceHandler::MenuItem::Rename)));
    menu->close();
}

TEST_F(ProgramEndToEnd, OverTheWireBrowsesCopiesAndFollowsTheCable)
{
    serveOverWire();
    startProgram();
    EXPECT_EQ(program->interfaceHandler().statusLine().text, QStringLiteral("Test iPhone Connected"));

    openRow(LeftPaneSection::FileSystem, QStringLiteral("Media"));
    program->browser().setPath(QStringLiteral("/DCIM/100APPLE/IMG_0001.JPG"));
    const QModelIndex photo = browserRow(QStringLiteral("/DCIM/100APPLE/IMG_0001.JPG"));
    ASSERT_TRUE(photo.isValid());
    // From the device to this computer, and back into another folder.
    const std::unique_ptr<QMimeData> photoDrag = program->dragAndDrop().dragData(2, {photo});
    ASSERT_EQ(photoDrag->urls().size(), 1);
    EXPECT_EQ(testsupport::TempDir::read(photoDrag->urls()[0].toLocalFile().toStdString()), "jpeg");
    QMimeData fromFileManager;
    fromFileManager.setUrls({QUrl::fromLocalFile(QString::fromStdString(temp.write("home/postcard.txt", "hello")))});
    ASSERT_EQ(program->dragAndDrop().acceptDrop({0, browserRow(QStringLiteral("/DCIM")), QModelIndex(),
                                                 BrowserDragAndDrop::contentsOf(fromFileManager, false)}),
              BrowserDragAndDrop::DropKind::CopyToDevice);
    ASSERT_TRUE(spinUntil([&] { return onDevice("Media/DCIM/postcard.txt"); }));
    ASSERT_TRUE(spinUntil([] { return platform::Workers::sharedInstance().running() == 0; }));
    EXPECT_EQ(testsupport::TempDir::read(device.path("Media/DCIM/postcard.txt")), "hello");

    openRow(LeftPaneSection::Apps, QStringLiteral("Field Notes"));
    ASSERT_TRUE(browserRow(QStringLiteral("/Documents/Day 1.txt")).isValid());

    // Unplugged and plugged in again.
    wire->unplug();
    ASSERT_TRUE(spinUntil([&] { return !program->model().isDeviceConnected(); }));
    wire->plugIn();
    ASSERT_TRUE(spinUntil([&] { return deviceSetUp(); }));
    for (const platform::AlertRequest& alert : alerts.shown)
        EXPECT_EQ(alert.messageText, QLatin1String("Media Partition")) << alert.informativeText.toStdString();
}

// The device stays connected but drops a connection, or stops answering: a
// dropped connection is opened again; a silent device makes opening a folder
// and Refresh say so instead of showing empty folders, what was shown stays,
// and Try Again reads the place once the device answers again.
TEST_F(ProgramEndToEnd, OverTheWireADeviceThatStopsAnsweringIsNamedAndWhatWasShownStays)
{
    device.writeFile("Media/Trip/notes.txt", "trip notes");
    serveOverWire();
    startProgram();
    // A request the device does not answer is given up after a second rather than thirty.
    program->model().mobileDevice().setAnswerBound(std::chrono::seconds(1));
    openRow(LeftPaneSection::FileSystem, QStringLiteral("Media"));
    ASSERT_TRUE(browserRow(QStringLiteral("/Trip")).isValid());
    QBNSBrowser& browser = program->browser();
    program->window().resize(1000, 600);
    program->window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&program->window()));
    const auto rootRows = [&] {
        QStringList names;
        for (int row = 0; row < program->tree().rowCount(QModelIndex()); ++row)
            names << program->tree().index(row, 0).data().toString();
        return names;
    };
    const QStringList shown = rootRows();
    ASSERT_TRUE(shown.contains(QStringLiteral("DCIM")));
    // The column is looked up at each click: a reload may have made it anew.
    const auto click = [&](const QString& path) {
        const QModelIndex row = browserRow(path);
        QBNSMatrix* column = browser.matrixInColumn(0);
        ASSERT_TRUE(row.isValid() && column) << browserState();
        QTest::mouseClick(column->viewport(), Qt::LeftButton, {}, column->visualRect(row).center());
    };

    const auto stoppedAnswering = [&] {
        return std::count_if(alerts.shown.begin(), alerts.shown.end(), [](const platform::AlertRequest& alert) {
            return alert.messageText == QLatin1String("The device stopped answering");
        });
    };

    // A connection the device drops while it stays connected is opened again:
    // the folder lists, and nothing is said.
    wire->updateFaults([](testsupport::WireDevice::Faults& faults) { faults.dropNextFileRequest = true; });
    click(QStringLiteral("/Trip"));
    EXPECT_TRUE(browserRow(QStringLiteral("/Trip/notes.txt")).isValid()) << browserState();
    EXPECT_EQ(stoppedAnswering(), 0);

    wire->updateFaults([](testsupport::WireDevice::Faults& faults) { faults.stallFileRequests = true; });
    alerts.answers = {{1, false}}; // Cancel
    click(QStringLiteral("/DCIM"));
    ASSERT_TRUE(spinUntil([&] { return stoppedAnswering() == 1; })) << browserState();
    EXPECT_EQ(browser.path(), QStringLiteral("/DCIM"));
    EXPECT_EQ(rootRows(), shown);
    EXPECT_TRUE(program->model().isDeviceConnected());

    // Refresh while the device still does not answer leaves the place as it was shown.
    alerts.answers = {{1, false}};
    program->window().menuAction(QBInterfaceHandler::MenuItem::Refresh)->trigger();
    ASSERT_TRUE(spinUntil([&] { return stoppedAnswering() == 2; })) << browserState();
    EXPECT_EQ(rootRows(), shown);
    EXPECT_EQ(browser.path(), QStringLiteral("/DCIM"));

    // It answers again while the alert is up: Try Again reads the folder.
    alerts.onShown = [&] {
        wire->updateFaults([](testsupport::WireDevice::Faults& faults) { faults.stallFileRequests = false; });
    };
    alerts.answers = {{0, false}};
    program->window().menuAction(QBInterfaceHandler::MenuItem::Refresh)->trigger();
    EXPECT_TRUE(browserRow(QStringLiteral("/DCIM/100APPLE")).isValid()) << browserState();
    EXPECT_EQ(stoppedAnswering(), 3);
    EXPECT_EQ(browser.path(), QStringLiteral("/DCIM"));
    alerts.onShown = nullptr;
}

TEST_F(ProgramEndToEnd, DragAndDropInTheBrowser)
{
    device.writeFile("Media/Trip/notes.txt", "trip notes");
    startProgram();
    openRow(LeftPaneSection::FileSystem, QStringLiteral("Media"));
    program->browser().setPath(QStringLiteral("/DCIM/100APPLE/IMG_0001.JPG"));
    const QModelIndex photo = browserRow(QStringLiteral("/DCIM/100APPLE/IMG_0001.JPG"));
    ASSERT_TRUE(photo.isValid());
    BrowserDragAndDrop& dragAndDrop = program->dragAndDrop();
    QAction* undoMove = program->window().menuAction(QBInterfaceHandler::MenuItem::UndoMove);

    // The photo, dragged from column 2 onto the folder Trip in column 0, moves there.
    const std::unique_ptr<QMimeData> photoDrag = dragAndDrop.dragData(2, {photo});
    EXPECT_EQ(dragAndDrop.acceptDrop({0, browserRow(QStringLiteral("/Trip")), QModelIndex(),
                                      BrowserDragAndDrop::contentsOf(*photoDrag, true)}),
              BrowserDragAndDrop::DropKind::MoveOnDevice);
    ASSERT_TRUE(spinUntil(
        [&] { return onDevice("Media/Trip/IMG_0001.JPG") && !onDevice("Media/DCIM/100APPLE/IMG_0001.JPG"); }));
    ASSERT_TRUE(spinUntil([&] { return undoMove->isEnabled(); }));
    // Edit > Undo Move puts it back.
    undoMove->trigger();
    ASSERT_TRUE(spinUntil(
        [&] { return onDevice("Media/DCIM/100APPLE/IMG_0001.JPG") && !onDevice("Media/Trip/IMG_0001.JPG"); }));
    EXPECT_FALSE(undoMove->isEnabled());

    // Dragged to another application, the folder becomes a copy on this computer.
    const std::unique_ptr<QMimeData> folderDrag = dragAndDrop.dragData(0, {browserRow(QStringLiteral("/Trip"))});
    const QList<QUrl> copies = folderDrag->urls();
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(testsupport::TempDir::read(copies[0].toLocalFile().toStdString() + "/notes.txt"), "trip notes");

    // A file of this computer dropped on Trip is copied into it.
    QMimeData fromFileManager;
    fromFileManager.setUrls({QUrl::fromLocalFile(QString::fromStdString(temp.write("home/postcard.txt", "hello")))});
    EXPECT_EQ(dragAndDrop.acceptDrop({0, browserRow(QStringLiteral("/Trip")), QModelIndex(),
                                      BrowserDragAndDrop::contentsOf(fromFileManager, false)}),
              BrowserDragAndDrop::DropKind::CopyToDevice);
    ASSERT_TRUE(spinUntil([&] { return onDevice("Media/Trip/postcard.txt"); }));
    EXPECT_EQ(testsupport::TempDir::read(device.path("Media/Trip/postcard.txt")), "hello");
    EXPECT_EQ(alerts.shown.size(), 1u) << alerts.shown.back().messageText.toStdString();
}

// Files whose names are not UTF-8 (here Latin-1), as a user meets them in the
// browser: shown with a replacement character, and copied, dragged, moved
// back, renamed and deleted under their own bytes.
TEST_F(ProgramEndToEnd, FilesWhoseNamesAreNotUtf8KeepTheirBytesThroughEveryAction)
{
    device.writeFile("Media/Trip/caf\xe9.txt", "latin");
    device.writeFile("Media/Trip/na\xefve.txt", "naive");
    startProgram();
    openRow(LeftPaneSection::FileSystem, QStringLiteral("Media"));
    const QString cafe = PathBytes::toText("/Trip/caf\xe9.txt");
    clickRow(QStringLiteral("/Trip"));
    clickRow(cafe);
    ASSERT_EQ(program->browser().selectedItems().size(), 1);
    EXPECT_EQ(program->browser().selectedItems().first().data().toString(), QStringLiteral("caf\uFFFD.txt"));

    // Copy to Computer.
    QDir().mkpath(copyFolder);
    program->window().toolbarAction(QStringLiteral("CopyToComputer"))->trigger();
    chooseFolderInOpenPanel(copyFolder);
    const std::string copy = copyFolder.toStdString() + "/caf\xe9.txt";
    ASSERT_TRUE(spinUntil([&] { return std::filesystem::exists(copy); })) << browserState();
    ASSERT_TRUE(spinUntil([] { return platform::Workers::sharedInstance().running() == 0; }));
    EXPECT_EQ(testsupport::TempDir::read(copy), "latin");

    // Dragged onto the folder DCIM, then back with Undo Move.
    const QByteArray dragged = dragRow(cafe);
    ASSERT_FALSE(dragged.isEmpty());
    QMimeData moved;
    moved.setData(DeviceItemsMimeData::kMimeType, dragged);
    EXPECT_EQ(program->dragAndDrop().acceptDrop(
                  {0, browserRow(QStringLiteral("/DCIM")), QModelIndex(), BrowserDragAndDrop::contentsOf(moved, true)}),
              BrowserDragAndDrop::DropKind::MoveOnDevice);
    ASSERT_TRUE(spinUntil([&] { return onDevice("Media/DCIM/caf\xe9.txt") && !onDevice("Media/Trip/caf\xe9.txt"); }))
        << browserState();
    QAction* undoMove = program->window().menuAction(QBInterfaceHandler::MenuItem::UndoMove);
    ASSERT_TRUE(spinUntil([&] { return undoMove->isEnabled(); }));
    undoMove->trigger();
    ASSERT_TRUE(spinUntil([&] { return onDevice("Media/Trip/caf\xe9.txt") && !onDevice("Media/DCIM/caf\xe9.txt"); }))
        << browserState();

    // Dragged to another application: a copy on this computer under the same bytes.
    const std::unique_ptr<QMimeData> toFileManager = program->dragAndDrop().dragData(1, {browserRow(cafe)});
    ASSERT_EQ(toFileManager->urls().size(), 1);
    const QString dropped = PathBytes::fromLocalFileUrl(toFileManager->urls().first());
    EXPECT_TRUE(dropped.endsWith(PathBytes::toText("/caf\xe9.txt"))) << PathBytes::shown(dropped).toStdString();
    EXPECT_EQ(testsupport::TempDir::read(PathBytes::toBytes(dropped)), "latin");

    // Renamed: the sheet shows the name as the browser does; left so, the file keeps its name.
    clickRow(cafe);
    program->window().menuAction(QBInterfaceHandler::MenuItem::Rename)->trigger();
    NameSheet* sheet = program->window().nameSheet();
    ASSERT_TRUE(spinUntil([&] { return sheet->isVisible(); }));
    EXPECT_EQ(sheet->text(), QStringLiteral("caf\uFFFD.txt"));
    answerNameSheet(sheet->text());
    ASSERT_TRUE(spinUntil([&] { return !sheet->isVisible(); }));
    EXPECT_TRUE(onDevice("Media/Trip/caf\xe9.txt"));
    EXPECT_FALSE(onDevice("Media/Trip/caf\xef\xbf\xbd.txt"));
    clickRow(cafe);
    program->window().menuAction(QBInterfaceHandler::MenuItem::Rename)->trigger();
    answerNameSheet(QStringLiteral("Caf\u00e9 (UTF-8).txt"));
    ASSERT_TRUE(spinUntil([&] { return onDevice("Media/Trip/Caf\xc3\xa9 (UTF-8).txt"); })) << browserState();
    EXPECT_FALSE(onDevice("Media/Trip/caf\xe9.txt"));

    // Deleted, after its question.
    clickRow(PathBytes::toText("/Trip/na\xefve.txt"));
    program->window().toolbarAction(QStringLiteral("Delete"))->trigger();
    ASSERT_TRUE(spinUntil([&] { return !onDevice("Media/Trip/na\xefve.txt"); })) << browserState();
    for (const platform::AlertRequest& alert : alerts.shown)
        EXPECT_TRUE(alert.messageText == QLatin1String("Media Partition") ||
                    alert.messageText == QLatin1String("Delete item"))
            << alert.messageText.toStdString() << ": " << alert.informativeText.toStdString();
}

TEST_F(ProgramEndToEnd, QuittingStopsTheRunningCopyAndEndsItsWorkerFirst)
{
    // Each write to the device moves 64 bytes: the copy below runs for a long while.
    platform::mobiledevice::SimulatedFaultSettings slowWrites;
    slowWrites.maxWriteBytes = 64;
    device.writeFaults(slowWrites);
    device.writeFile("Media/Trip/notes.txt", "trip notes");
    const std::string big = temp.write("home/big.bin", "");
    std::filesystem::resize_file(big, 256 * 1024 * 1024); // sparse
    startProgram();
    openRow(LeftPaneSection::FileSystem, QStringLiteral("Media"));
    QMimeData fromFileManager;
    fromFileManager.setUrls({QUrl::fromLocalFile(QString::fromStdString(big))});
    ASSERT_EQ(program->dragAndDrop().acceptDrop({0, browserRow(QStringLiteral("/Trip")), QModelIndex(),
                                                 BrowserDragAndDrop::contentsOf(fromFileManager, false)}),
              BrowserDragAndDrop::DropKind::CopyToDevice);
    // The copy is under way: the new file is being written, under its partial name.
    const auto partials = [&] { return testsupport::devicePartials(device.path("Media"), "/Trip/big.bin").size(); };
    ASSERT_TRUE(spinUntil([&] { return partials() == 1; }));
    EXPECT_FALSE(onDevice("Media/Trip/big.bin"));

    // The quit: the copy stops, and its worker has ended before the program may go.
    EXPECT_TRUE(program->finishWork(testsupport::kHangBound));
    EXPECT_EQ(platform::Workers::sharedInstance().running(), 0);
    EXPECT_FALSE(onDevice("Media/Trip/big.bin"));
    EXPECT_EQ(partials(), 0u);
}

} // namespace

TEST_F(ProgramEndToEnd, MessagesShowTheirConversationsOpenAndCopyToAFolder)
{
    addDemoMessages();
    startProgram();
    showMessages();
    SmsViewer& viewer = program->smsViewer();
    const QStringList conversations = conversationsShown();
    EXPECT_EQ(conversations, (QStringList{"All", "+14155550199", "Helen Carter", "Ivo Brandt", "Lena Brandt",
                                          "Mara Okafor", "Northgate Dental Care", "Priya Raman", "Sam Whitaker",
                                          QStringLiteral("Tom\u00e1s Ibarra")}));

    // Text messages and iMessages, each sent and received; every picture as the device holds it.
    std::set<std::pair<bool, bool>> kinds;
    int pictures = 0;
    for (const auto& message : viewer.dataSource().selection().displayed()) {
        kinds.insert({message->isImessage(), message->isReceived()});
        if (message->hasImage()) {
            ++pictures;
            EXPECT_EQ(testsupport::TempDir::read(message->fullImagePath().toStdString()),
                      testsupport::TempDir::read(demoAttachment(QFileInfo(message->fullImagePath()).fileName())));
        }
    }
    EXPECT_EQ(kinds.size(), 4u);
    EXPECT_GE(pictures, 3);
    // A group's messages are in the conversation of each of its members.
    for (const char* member : {"Ivo Brandt", "Lena Brandt", "Sam Whitaker"}) {
        program->smsViewer().nameTableView()->selectRow(int(conversations.indexOf(QLatin1String(member))));
        QStringList texts;
        for (const auto& message : viewer.dataSource().selection().displayed())
            texts << message->messageText();
        EXPECT_TRUE(texts.contains("Who is in for the Tamalpais hike on Saturday?")) << member;
    }

    // One conversation's messages, all selected through the Edit menu, copied
    // with "Only selected messages": their text and their picture.
    viewer.nameTableView()->selectRow(int(conversations.indexOf(QLatin1String("Helen Carter"))));
    viewer.messagesTableView()->setFocus();
    program->window().refreshEditCommands();
    program->window().menuAction(QBInterfaceHandler::MenuItem::SelectAll)->trigger();
    ASSERT_EQ(viewer.messagesTableView()->selectedRowNumbers(), (QList<int>{0, 1, 2}));
    const QString folder = QString::fromStdString(temp.file("export"));
    QDir().mkpath(folder);
    alerts.answers = {{1, false}};
    program->window().toolbarAction(QStringLiteral("CopyToComputer"))->trigger();
    EXPECT_EQ(alerts.shown.back().informativeText, QStringLiteral("What would you like to copy?"));
    chooseFolderInOpenPanel(folder);
    const QString text = folder + QStringLiteral("/Messages - Helen Carter.txt");
    ASSERT_TRUE(spinUntil([&] { return QFileInfo::exists(text) && !program->interfaceHandler().isLoadingShown(); }));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), (QStringList{"IMG_0198.JPG", "Messages - Helen Carter.txt"}));
    EXPECT_EQ(testsupport::TempDir::read(folder.toStdString() + "/IMG_0198.JPG"),
              testsupport::TempDir::read(demoAttachment(QStringLiteral("IMG_0198.JPG"))));
    const std::string exported = testsupport::TempDir::read(text.toStdString());
    const QStringList parts = QString::fromStdString(exported).split(QStringLiteral("\r\n\r\n-----\r\n\r\n"));
    ASSERT_EQ(parts.size(), 4); // three messages, each followed by the separator
    EXPECT_TRUE(parts[1].endsWith(QStringLiteral("The garden is finally blooming")));
    EXPECT_TRUE(parts[2].endsWith(QStringLiteral("Beautiful! Call you on Sunday")));

    // Open writes the same text, then opens it and the picture.
    program->window().menuAction(QBInterfaceHandler::MenuItem::Open)->trigger();
    ASSERT_TRUE(spinUntil([&] { return workspace.files.size() == 2; }));
    EXPECT_EQ(testsupport::TempDir::read(workspace.files[0].toStdString()), exported);
    EXPECT_EQ(QFileInfo(workspace.files[1]).fileName(), QStringLiteral("IMG_0198.JPG"));

    // Copy puts that text on the clipboard.
    program->window().refreshEditCommands();
    program->window().menuAction(QBInterfaceHandler::MenuItem::Copy)->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), exported);

    // Every message of "All", without a question, in one file.
    viewer.nameTableView()->selectRow(0);
    const std::size_t questions = alerts.shown.size();
    program->window().toolbarAction(QStringLiteral("CopyToComputer"))->trigger();
    chooseFolderInOpenPanel(folder);
    const QString all = folder + QStringLiteral("/All messages.txt");
    ASSERT_TRUE(spinUntil([&] { return QFileInfo::exists(all) && !program->interfaceHandler().isLoadingShown(); }));
    EXPECT_EQ(alerts.shown.size(), questions);
    const QString allText = QString::fromStdString(testsupport::TempDir::read(all.toStdString()));
    EXPECT_EQ(allText.count(QStringLiteral("\r\n\r\n-----\r\n\r\n")),
              qsizetype(viewer.dataSource().selection().all().size()));
    EXPECT_TRUE(allText.contains(QStringLiteral("S\u00ed, all\u00ed estar\u00e9")));
}

TEST_F(ProgramEndToEnd, EncryptedBackupAsksForThePasswordUntilRightThenFindsItInTheKeychain)
{
    const std::string serial = "SN-" + QUuid::createUuid().toString(QUuid::Id128).toStdString();
    device.setValue("SerialNumber", QString::fromStdString(serial));
    device.set("BackupEncrypted", true).set("BackupPassword", QStringLiteral("s3cret \u00e9"));
    addDemoMessages();
    testsupport::FixtureDatabase(device.path("BackupSource/HomeDomain/Library/Notes/notes.sqlite"))
        .exec(testsupport::schemas::kNotes)
        .exec("INSERT INTO ZNOTEBODY VALUES (1, 3, 1, 1, 'Milk'), (2, 3, 1, 2, 'Call back');"
              "INSERT INTO ZNOTE VALUES (1, 4, 1, 0, 1, 100, 200, 'Shopping', 'Milk'),"
              " (2, 4, 1, 0, 2, 100, 300, 'Phone', 'Call back');");
    passwords.answers = {{false, "wrong", true}, {false, "s3cret \u00e9", true}};
    startProgram();

    // No backup yet, so nothing is known to be encrypted until the one made is.
    showMessages();
    EXPECT_EQ(passwords.prompts, (QStringList{QString::fromLatin1(PersonalDataLoad::kWrongPasswordPrompt),
                                              QString::fromLatin1(PersonalDataLoad::kWrongPasswordPrompt)}));
    EXPECT_EQ(conversationsShown().size(), 10);
    // Only the password that worked is kept.
    EXPECT_EQ(TrevikKeychainUtils::getPasswordForUsername(QString::fromStdString(serial),
                                                          QStringLiteral("iPhone Backup"), nullptr),
              QStringLiteral("s3cret \u00e9"));
    program->outline().selectItem(leftPaneRow(LeftPaneSection::Data, QStringLiteral("Notes")));
    ASSERT_TRUE(spinUntil([&] {
        return program->model().personalData().notesLoaded &&
               program->interfaceHandler().currentView() == QBView::Notes;
    }));
    const PersonalDataCollections data = program->model().personalData();
    ASSERT_EQ(data.notesArray.size(), 2u);
    EXPECT_EQ(data.notesArray[0]->noteName(), QStringLiteral("Phone"));

    // The next run finds it there and asks nothing.
    stopProgram();
    startProgram();
    showMessages();
    EXPECT_EQ(passwords.prompts.size(), 2);
    EXPECT_EQ(conversationsShown().size(), 10);
}

TEST_F(ProgramEndToEnd, AnEncryptedBackupWhoseDataNoLongerDecryptsIsDamagedNotAWrongPassword)
{
    device.setValue("SerialNumber", QStringLiteral("SN-") + QUuid::createUuid().toString(QUuid::Id128));
    device.set("BackupEncrypted", true).set("BackupPassword", QStringLiteral("pw"));
    testsupport::FixtureDatabase(device.path("BackupSource/HomeDomain/Library/Notes/notes.sqlite"))
        .exec(testsupport::schemas::kNotes)
        .exec("INSERT INTO ZNOTEBODY VALUES (1, 3, 1, 1, 'Milk');"
              "INSERT INTO ZNOTE VALUES (1, 4, 1, 0, 1, 100, 200, 'Shopping', 'Milk');");
    passwords.answers = {{false, "pw", true}};
    startProgram();
    const auto notes = [&] { return leftPaneRow(LeftPaneSection::Data, QStringLiteral("Notes")); };
    program->outline().selectItem(notes());
    ASSERT_TRUE(spinUntil([&] { return program->model().personalData().notesLoaded; }, kSlowWorkMs));
    ASSERT_EQ(passwords.prompts.size(), 1);

    // The notes' data in the backup is cut short; the next run reads that backup again.
    stopProgram();
    std::filesystem::resize_file(platform::Paths::backupsDir() + "/" + device.udid() + "/" +
                                     backupformat::Mbdb::fileNameFor("HomeDomain", "Library/Notes/notes.sqlite"),
                                 10);
    startProgram();
    const std::size_t alertsBefore = alerts.shown.size();
    program->outline().selectItem(notes());
    ASSERT_TRUE(spinUntil(
        [&] {
            return (alerts.shown.size() > alertsBefore || passwords.prompts.size() > 1) &&
                   !program->interfaceHandler().isLoadingShown();
        },
        kSlowWorkMs));
    // Told once, with what to do; the password that works is never refused. (The
    // Refresh the set-up runs a moment after may read the kind again from a new backup.)
    ASSERT_EQ(passwords.prompts.size(), 1);
    EXPECT_EQ(alerts.shown.back().messageText, QStringLiteral("Quenbar cannot access Notes"));
    EXPECT_EQ(alerts.shown.back().informativeText.toStdString(),
              "Quenbar cannot read HomeDomain/Library/Notes/notes.sqlite from the device's backup: the backup is "
              "damaged or incomplete. Click Refresh to make a new backup and try again. Details : "
              "HomeDomain-Library/Notes/notes.sqlite: the encrypted data is damaged (bad length or padding)");
}

TEST_F(ProgramEndToEnd, CancellingThePasswordLeavesTheKindUnloadedAndTheSelectionBack)
{
    device.setValue("SerialNumber", QStringLiteral("SN-") + QUuid::createUuid().toString(QUuid::Id128));
    device.set("BackupEncrypted", true).set("BackupPassword", QStringLiteral("pw"));
    testsupport::FixtureDatabase(device.path("BackupSource/HomeDomain/Library/Notes/notes.sqlite"))
        .exec(testsupport::schemas::kNotes);
    startProgram();
    openRow(LeftPaneSection::FileSystem, QStringLiteral("Media"));
    ASSERT_TRUE(browserRow(QStringLiteral("/DCIM")).isValid());

    const auto notes = [&] { return leftPaneRow(LeftPaneSection::Data, QStringLiteral("Notes")); };
    program->outline().selectItem(notes());
    // The sheet is also down while the password window is up: the load has ended
    // only once the selection has left Notes.
    ASSERT_TRUE(spinUntil([&] {
        return passwords.prompts.size() == 1 && !program->interfaceHandler().isLoadingShown() &&
               program->outline().selectedItem() != notes();
    }));
    EXPECT_FALSE(program->model().personalData().notesLoaded);
    EXPECT_EQ(passwords.prompts.size(), 1u);
}

namespace {

// Folders of the demo device's personal data, put on the test's device.
void addDemoPersonalData(testsupport::TempDir& temp, const testsupport::SimulatedDeviceFixture& device,
                         std::initializer_list<const char*> folders)
{
    const std::string udid = DemoDeviceBuilder().build(temp.file("demo"));
    ASSERT_FALSE(udid.empty());
    const std::filesystem::path demo = temp.file("demo/" + udid);
    for (const std::string folder : folders) {
        std::filesystem::create_directories(device.path(folder));
        std::filesystem::copy(demo / folder, device.path(folder), std::filesystem::copy_options::recursive);
    }
}

} // namespace

TEST_F(ProgramEndToEnd, ContactsNotesAndVoiceMemosAreShownOpenedAndCopied)
{
    addDemoPersonalData(
        temp, device,
        {"BackupSource/HomeDomain/Library/AddressBook", "BackupSource/HomeDomain/Library/Notes", "Media/Recordings"});
    startProgram();

    loadAndCopyAll(
        "Contacts", QBView::AddressBook, [](const PersonalDataCollections& data) { return data.addressBookLoaded; },
        [](const PersonalDataCollections&) { return 1; });
    const QString cards = contents("All Contacts.vcf");
    EXPECT_EQ(cards.count("BEGIN:VCARD"), int(program->model().personalData().addressBookContactsArray.size()));
    EXPECT_TRUE(cards.contains("VERSION:3.0"));
    EXPECT_TRUE(cards.contains("PHOTO;")) << "a contact's photo travels in its card";

    loadAndCopyAll(
        "Notes", QBView::Notes, [](const PersonalDataCollections& data) { return data.notesLoaded; },
        [](const PersonalDataCollections& data) { return int(data.notesArray.size()); });
    const QStringList notes = QDir(copyFolder).entryList(QDir::Files);
    EXPECT_FALSE(notes.isEmpty());
    EXPECT_EQ(notes.size(), int(program->model().personalData().notesArray.size()));
    for (const QString& note : notes) {
        EXPECT_TRUE(note.startsWith("Note _") && note.endsWith("_.txt")) << note.toStdString();
        EXPECT_TRUE(contents(note).startsWith("Date: ")) << note.toStdString();
        EXPECT_FALSE(contents(note).contains("<div")) << note.toStdString();
    }

    loadAndCopyAll(
        "Voice Memos", QBView::VoiceMemo, [](const PersonalDataCollections& data) { return data.voiceMemoLoaded; },
        [](const PersonalDataCollections& data) { return int(data.allVoiceMemos.size()); });
    const QStringList memos = QDir(copyFolder).entryList(QDir::Files);
    EXPECT_FALSE(memos.isEmpty());
    EXPECT_EQ(memos.size(), int(program->model().personalData().allVoiceMemos.size()));
    for (const QString& memo : memos) {
        EXPECT_TRUE(memo.startsWith("Voice Memo - ") && memo.endsWith(".m4a")) << memo.toStdString();
        EXPECT_EQ(contents(memo).mid(4, 7), "ftypM4A") << memo.toStdString();
    }

    // Opening plays the chosen memo from a file of its own.
    auto* memosView = program->voiceMemoViewer().tableView();
    memosView->selectRow(1);
    program->fileActions().openFileOnDeviceFromAllSources();
    ASSERT_TRUE(spinUntil([&] { return !workspace.files.isEmpty(); }, kSlowWorkMs));
    EXPECT_EQ(QString::fromStdString(testsupport::TempDir::read(workspace.files.first().toStdString())).mid(4, 7),
              "ftypM4A");
    EXPECT_TRUE(workspace.files.first().endsWith(".m4a"));
}

TEST_F(ProgramEndToEnd, CallHistoryAndVoicemailAreShownOpenedAndCopied)
{
    addDemoPersonalData(temp, device,
                        {"BackupSource/WirelessDomain/Library/CallHistory", "BackupSource/HomeDomain/Library/Voicemail",
                         "BackupSource/HomeDomain/Library/AddressBook"});
    startProgram();

    loadAndCopyAll(
        "Call History", QBView::CallHistory, [](const PersonalDataCollections& data) { return data.callHistoryLoaded; },
        [](const PersonalDataCollections&) { return 1; });
    const QStringList lines = contents("All Calls.txt").split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.size(), int(program->model().personalData().allCallHistory.size()));
    for (const QString& line : lines) {
        EXPECT_EQ(line.count(QLatin1Char('\t')), 4) << line.toStdString();
        EXPECT_TRUE(line.startsWith("Incoming\t") || line.startsWith("Outgoing\t")) << line.toStdString();
    }

    loadAndCopyAll(
        "Voicemail", QBView::VoiceMail, [](const PersonalDataCollections& data) { return data.voiceMailLoaded; },
        [](const PersonalDataCollections& data) { return int(data.allVoiceMails.size()); });
    const QStringList voiceMails = QDir(copyFolder).entryList(QDir::Files);
    EXPECT_FALSE(voiceMails.isEmpty());
    EXPECT_EQ(voiceMails.size(), int(program->model().personalData().allVoiceMails.size()));
    for (const QString& voiceMail : voiceMails) {
        EXPECT_TRUE(voiceMail.startsWith("Voicemail - ") && voiceMail.endsWith(".amr")) << voiceMail.toStdString();
        EXPECT_TRUE(contents(voiceMail).startsWith("#!AMR")) << voiceMail.toStdString();
    }

    // Opening plays the chosen voicemail from the file just fetched.
    program->voiceMailViewer().voiceMailTableView()->selectRow(1);
    program->fileActions().openFileOnDeviceFromAllSources();
    ASSERT_TRUE(spinUntil([&] { return !workspace.files.isEmpty(); }, kSlowWorkMs));
    EXPECT_TRUE(workspace.files.first().endsWith(".amr"));
    EXPECT_TRUE(
        QString::fromStdString(testsupport::TempDir::read(workspace.files.first().toStdString())).startsWith("#!AMR"));
}

TEST_F(ProgramEndToEnd, OverTheWireMessagesContactsAndCallsComeFromTheDevicesOwnBackup)
{
    addDemoPersonalData(temp, device,
                        {"BackupSource/HomeDomain/Library/SMS", "BackupSource/HomeDomain/Library/AddressBook",
                         "BackupSource/MediaDomain/Library/SMS", "BackupSource/WirelessDomain/Library/CallHistory"});
    serveOverWire();
    // Without a simulated devices folder the backup tool runs idevicebackup2,
    // which the device answers through its backup service.
    ::unsetenv("QUENBAR_SIMULATED_DEVICES");
    startProgram();

    showMessages();
    EXPECT_EQ(conversationsShown().size(), 10);
    // idevicebackup2 writes the backup's Info.plist itself, with a GUID of its own.
    const std::string info = platform::Paths::backupsDir() + "/" + device.udid() + "/Info.plist";
    EXPECT_NE(testsupport::TempDir::read(info).find("<key>GUID</key>"), std::string::npos);

    program->outline().selectItem(leftPaneRow(LeftPaneSection::Data, QStringLiteral("Contacts")));
    ASSERT_TRUE(spinUntil([&] { return program->model().personalData().addressBookLoaded; }, kSlowWorkMs));
    EXPECT_FALSE(program->model().personalData().addressBookContactsArray.empty());
    program->outline().selectItem(leftPaneRow(LeftPaneSection::Data, QStringLiteral("Call History")));
    ASSERT_TRUE(spinUntil([&] { return program->model().personalData().callHistoryLoaded; }, kSlowWorkMs));
    EXPECT_FALSE(program->model().personalData().allCallHistory.empty());
}

TEST_F(ProgramEndToEnd, OverTheWireABackupCutByTheDeviceLeavingShowsTheLastCompleteOne)
{
    const std::string notes = writeTwoNotes();
    holdBackupsWhileCut(false);
    temp.write("cut", "");
    serveOverWire();
    ::unsetenv("QUENBAR_SIMULATED_DEVICES");
    startProgram();

    // The first backup is cut: there is nothing to show instead, and no empty viewer.
    program->outline().selectItem(leftPaneRow(LeftPaneSection::Data, QStringLiteral("Notes")));
    cutTheBackup([&] { wire->unplug(); });
    const std::optional<platform::AlertRequest> nothing = alertOnceLoadEnded(
        QStringLiteral("Quenbar cannot access Notes"));
    ASSERT_TRUE(nothing) << browserState();
    EXPECT_EQ(nothing->informativeText.toStdString(),
              "The device was disconnected during the backup, and Quenbar has no complete earlier backup of it to "
              "show. Connect the device again to make a new backup.");
    EXPECT_NE(program->interfaceHandler().currentView(), QBView::Notes);

    // Back again, its backup completes.
    for (const std::string& marker : {cutMarker, startedMarker, goMarker})
        std::filesystem::remove(marker);
    wire->plugIn();
    ASSERT_TRUE(spinUntil([&] { return deviceSetUp(); }));
    ASSERT_TRUE(spinUntil([&] { return program->outline().selectedItem().isValid(); }));
    waitForPlaceSwitches();
    showNotes();
    ASSERT_EQ(program->model().personalData().notesArray.size(), 2u);
    // From here on no backup completes. A note added since, and a Refresh
    // whose backup the device leaves: the notes of the last complete backup
    // are shown, with its date.
    temp.write("cut", "");
    refreshWithANoteAddedSince(notes);
    cutTheBackup([&] { wire->unplug(); });
    const std::optional<platform::AlertRequest> shown = alertOnceLoadEnded(QStringLiteral("Device Disconnected"));
    ASSERT_TRUE(shown) << browserState();
    EXPECT_EQ(shown->informativeText.toStdString(),
              "The device was disconnected during the backup. Quenbar shows the Notes of its last complete backup, "
              "made on " +
                  iPhoneOsHandler::getFormattedDate(1300000000, true).value().toStdString() +
                  ". Connect the device again to make a new backup.");
    ASSERT_TRUE(spinUntil([&] { return program->interfaceHandler().currentView() == QBView::Notes; }));
    EXPECT_EQ(program->notesViewer().tableView()->model()->rowCount(), 2);
    const PersonalDataCollections data = program->model().personalData();
    EXPECT_EQ(data.notesArray.size(), 2u);
    // Its return brings a new backup.
    EXPECT_FALSE(data.notesLoaded);
    EXPECT_TRUE(data.refreshForSecondDevice);
    EXPECT_FALSE(program->interfaceHandler().forRefresh());
    for (const platform::AlertRequest& alert : alerts.shown)
        EXPECT_EQ(alert.informativeText.indexOf(QStringLiteral("syncing with iTunes")), -1)
            << alert.informativeText.toStdString();
}

// A Refresh whose backup fills the disk of the backups folder: the notes of
// the last complete backup, which it left as it was, are shown with its date
// and the user reads that the disk is full.
TEST_F(ProgramEndToEnd, OverTheWireABackupThatFillsTheDiskShowsTheLastCompleteOne)
{
    // Room for the first backup, not for a second one beside it.
    const testsupport::ScratchDisk disk(temp.path(), 4 * 1024 * 1024);
    if (disk.path().empty())
        GTEST_SKIP() << disk.skipReason();
    std::filesystem::create_directories(disk.file("Backup"));
    std::filesystem::create_directories(temp.file("data/MobileSync"));
    std::filesystem::create_directory_symlink(disk.file("Backup"), temp.file("data/MobileSync/Backup"));
    const std::string notes = writeTwoNotes();
    device.writeFile("BackupSource/MediaDomain/Media/DCIM/100APPLE/IMG_0001.JPG", std::string(3 * 1024 * 1024, 'j'));
    serveOverWire();
    ::unsetenv("QUENBAR_SIMULATED_DEVICES");
    startProgram();
    showNotes();
    ASSERT_EQ(program->model().personalData().notesArray.size(), 2u);
    refreshWithANoteAddedSince(notes);
    const std::optional<platform::AlertRequest> shown = alertOnceLoadEnded(QStringLiteral("Disk Full"));
    ASSERT_TRUE(shown) << browserState();
    const std::string text = shown->informativeText.toStdString();
    EXPECT_EQ(text.rfind("Quenbar cannot save the device's backup in " + platform::Paths::backupsDir() +
                             ": the disk is full. The backup filled the disk mounted at ",
                         0),
              0u)
        << text;
    const std::string end = " before it was complete. Free some space, then click Refresh to try again. Quenbar "
                            "shows the Notes of its last complete backup, made on " +
                            iPhoneOsHandler::getFormattedDate(1300000000, true).value().toStdString() + ".";
    EXPECT_EQ(text.substr(text.size() - std::min(text.size(), end.size())), end) << text;
    ASSERT_TRUE(spinUntil([&] { return program->interfaceHandler().currentView() == QBView::Notes; }));
    EXPECT_EQ(program->notesViewer().tableView()->model()->rowCount(), 2);
    EXPECT_EQ(program->model().personalData().notesArray.size(), 2u);
    EXPECT_FALSE(program->interfaceHandler().forRefresh());
    struct stat made {};
    ASSERT_EQ(::stat(lastBackupManifest().c_str(), &made), 0);
    EXPECT_EQ(made.st_mtime, 1300000000);
}
