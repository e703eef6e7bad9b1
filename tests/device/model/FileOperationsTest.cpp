#include "ModelFixture.h"

#include "device/FakeDevice.h"
#include "device/FakeMediaAfc.h"
#include "device/PathFunctions.h"
#include "device/model/DeviceItemStore.h"
#include "device/model/ItemPaths.h"
#include "device/model/LocalItemStore.h"
#include "platform/AtomicFile.h"
#include "platform/Exception.h"
#include "support/HangBound.h"
#include "support/LockFaults.h"
#include "support/ScratchDisk.h"
#include "support/SyncRecorder.h"
#include "support/WriteFolder.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <set>
#include <utility>

using modeltest::ModelFixture;
using testsupport::TempDir;
using Calls = std::vector<std::string>;

namespace {

enum class Reply { Yes, No, Cancel };

struct Answer {
    Reply reply;
    bool applyToAll = false;
};

// The button of a reply: a move asks "Yes", "No"(, "Cancel"); a copy "No", "Yes"(, "Cancel").
int buttonOf(Reply reply, bool move)
{
    switch (reply) {
    case Reply::Yes: return move ? 0 : 1;
    case Reply::No: return move ? 1 : 0;
    case Reply::Cancel: return 2;
    }
    return 0;
}

// The replace questions of one transfer: a and b exist at the destination, c does not.
struct ReplaceCase {
    const char* name;
    std::vector<std::string> items;
    std::vector<Answer> answers;
    bool result;
    std::string expected; // per item a, b, c: N new, O old (kept), - absent
    size_t questions;
};

const ReplaceCase kReplaceCases[] = {
    {"one, Yes", {"a"}, {{Reply::Yes}}, true, "NO-", 1},
    {"one, No", {"a"}, {{Reply::No}}, false, "OO-", 1},
    {"several, No then Yes", {"a", "b", "c"}, {{Reply::No}, {Reply::Yes}}, true, "ONN", 2},
    {"several, No twice", {"a", "b", "c"}, {{Reply::No}, {Reply::No}}, true, "OON", 2},
    {"several, Yes to all", {"a", "b", "c"}, {{Reply::Yes, true}}, true, "NNN", 1},
    {"several, No to all", {"a", "b", "c"}, {{Reply::No, true}}, false, "OO-", 1},
    {"several, Cancel", {"a", "b", "c"}, {{Reply::Cancel}}, false, "OO-", 1},
};

std::string contentsOf(const std::string& path)
{
    if (!std::filesystem::exists(path))
        return "-";
    const std::string text = TempDir::read(path);
    return text.rfind("new", 0) == 0 ? "N" : text.rfind("old", 0) == 0 ? "O" : "?";
}

void checkQuestion(const platform::AlertRequest& alert, const std::string& item, bool several, bool move)
{
    EXPECT_EQ(alert.style, platform::AlertRequest::Style::Critical);
    EXPECT_EQ(alert.messageText, "Confirm file replace");
    const QString name = QString::fromStdString(item + ".txt");
    EXPECT_EQ(alert.informativeText, (move ? QStringLiteral("A file with the same nam'%1' already exists at this "
                                                            "location. Would you like to replace it ?")
                                           : QStringLiteral("A file with the same name '%1' already exists at this "
                                                            "location. Would you like to replace it ?"))
                                         .arg(name));
    QStringList buttons = move ? QStringList{"Yes", "No"} : QStringList{"No", "Yes"};
    if (several)
        buttons << "Cancel";
    EXPECT_EQ(alert.buttons, buttons);
    EXPECT_EQ(alert.checkboxTitle, several ? "Apply to all" : "");
}

std::vector<std::string> entries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

QVariantMap request(const QStringList& sources, const QString& folder)
{
    return {{"Array", sources}, {"Path", folder}};
}

// Reports one device, there from the start; its arrival waits on the dispatcher as a real one does.
class OneDeviceManager : public platform::mobiledevice::DeviceManager {
public:
    OneDeviceManager(std::shared_ptr<platform::mobiledevice::Device> device, platform::Dispatcher& dispatcher)
        : m_device(std::move(device)), m_dispatcher(dispatcher)
    {
    }
    bool subscribe(Listener listener) override
    {
        m_dispatcher.post(
            [device = m_device, listener] { listener(device, platform::mobiledevice::DeviceMessage::Arrived); });
        return true;
    }
    void unsubscribe() override {}

private:
    std::shared_ptr<platform::mobiledevice::Device> m_device;
    platform::Dispatcher& m_dispatcher;
};

// A connected model whose device's media partition is the tree of `media`,
// which may hold what no file system here could.
void startOverFakeTree(ModelFixture& f, const std::shared_ptr<FakeMediaAfc::State>& media)
{
    const auto device = std::make_shared<FakeDevice>(std::make_shared<FakeMediaAfc>(media));
    f.otherDevices = std::make_shared<OneDeviceManager>(device, f.dispatcher);
    f.start();
    ASSERT_TRUE(f.model->isDeviceConnected());
    f.presenter.shown.clear();
}

// One side of a transfer: a folder on the device's media partition or on this computer.
struct Side {
    bool device;
    std::string folder;

    std::string local(const ModelFixture& f, const std::string& name) const
    {
        return device ? f.onMedia(folder + "/" + name) : f.mac(folder + "/" + name);
    }
    // The path the model is given.
    QString path(const ModelFixture& f, const std::string& name) const
    {
        return QString::fromStdString(device ? "/" + folder + "/" + name : local(f, name));
    }
    QString folderPath(const ModelFixture& f) const
    {
        return QString::fromStdString(device ? "/" + folder : f.mac(folder));
    }
    void write(ModelFixture& f, const std::string& name, const std::string& text) const
    {
        if (device)
            f.device.writeFile("Media/" + folder + "/" + name, text);
        else
            f.dir.write("mac/" + folder + "/" + name, text);
    }
};

// What each transfer does besides; checked after the common part.
void checkCopyToTheDevice(ModelFixture& f, const ReplaceCase& c, const QStringList&)
{
    EXPECT_EQ(f.log.contains("window.playSound"), c.result);
    EXPECT_EQ(f.log.contains("window.showLoading(1,Copying, please wait...,0)"), c.result);
}

void checkMoveAndWhatUndoPutsBack(ModelFixture& f, const ReplaceCase& c, const QStringList& sources)
{
    QStringList moved;
    for (size_t i = 0; i < c.items.size(); ++i)
        if (c.expected[i] == 'N')
            moved << QString::fromStdString("/dest/" + c.items[i] + ".txt");
    EXPECT_EQ(f.model->undoArray(), moved);
    EXPECT_EQ(f.log.contains("window.playSound"), c.result);
    if (!c.result)
        return;
    ASSERT_EQ(f.browser.reloads.size(), 1u);
    EXPECT_EQ(f.browser.reloads[0],
              (QVariantMap{{"action", "MoveFiles"}, {"fileNamesMoved", moved}, {"fileNamesUnmoved", sources}}));
    EXPECT_EQ(f.model->undoPath(), "/src");

    // Undo Move puts back what moved; a replaced item is gone for good.
    EXPECT_TRUE(f.model->moveFiles(f.model->undoArray(), f.model->undoPath()));
    for (const QString& path : moved)
        EXPECT_TRUE(f.exists(f.onMedia("src/" + lastPathComponent(path).toStdString())));
}

// A transfer that asks before replacing: from where, to where, how the model
// is asked, and what else it does.
struct Transfer {
    const char* name;
    Side from;
    Side to;
    bool move;
    std::function<bool(iPhoneOsHandler&, const QStringList&, const QString&)> run;
    std::function<void(ModelFixture&, const ReplaceCase&, const QStringList&)> alsoCheck;

    // Runs it where the window does: the move on the main thread, the copies
    // on a worker. Nothing when it did not run.
    std::optional<bool> start(ModelFixture& f, const QStringList& sources) const
    {
        std::optional<bool> result;
        const auto body = [&] { result = run(*f.model, sources, to.folderPath(f)); };
        if (move)
            body();
        else
            f.onWorker(body);
        return result;
    }
};

const Transfer kTransfers[] = {
    {"copy to the device",
     {false, "src"},
     {true, "dest"},
     false,
     [](iPhoneOsHandler& m, const QStringList& sources, const QString& folder) {
         return m.copyFilesToDevice(request(sources, folder));
     },
     checkCopyToTheDevice},
    {"copy to the computer",
     {true, "src"},
     {false, "dest"},
     false,
     [](iPhoneOsHandler& m, const QStringList& sources, const QString& folder) {
         return m.copyFilesFromDevice(request(sources, folder));
     },
     nullptr},
    {"move",
     {true, "src"},
     {true, "dest"},
     true,
     [](iPhoneOsHandler& m, const QStringList& sources, const QString& folder) { return m.moveFiles(sources, folder); },
     checkMoveAndWhatUndoPutsBack},
};

} // namespace

// Each case: a and b exist at the destination, a, b and c at the source.
TEST(DeviceModelFiles, ReplaceQuestionsOfTheCopiesAndTheMove)
{
    for (const Transfer& t : kTransfers) {
        for (const ReplaceCase& c : kReplaceCases) {
            SCOPED_TRACE(std::string(t.name) + ": " + c.name);
            ModelFixture f;
            t.to.write(f, "a.txt", "old a");
            t.to.write(f, "b.txt", "old b");
            for (const char* item : {"a", "b", "c"})
                t.from.write(f, std::string(item) + ".txt", std::string("new ") + item);
            f.start();
            QStringList sources;
            for (const std::string& item : c.items)
                sources << t.from.path(f, item + ".txt");
            for (const Answer& answer : c.answers)
                f.answer(buttonOf(answer.reply, t.move), answer.applyToAll);
            f.log.take();

            EXPECT_EQ(t.start(f, sources), c.result);
            ASSERT_EQ(f.presenter.shown.size(), c.questions);
            for (size_t i = 0; i < c.questions; ++i)
                checkQuestion(f.presenter.shown[i], i == 0 ? "a" : "b", c.items.size() > 1, t.move);
            std::string left;
            for (const char* item : {"a.txt", "b.txt", "c.txt"})
                left += contentsOf(t.to.local(f, item));
            EXPECT_EQ(left, c.expected);
            // Replacements leave nothing of their own beside the items.
            EXPECT_EQ(entries(t.to.local(f, "")).size(),
                      size_t(c.expected.size() - std::count(c.expected.begin(), c.expected.end(), '-')));
            if (t.alsoCheck)
                t.alsoCheck(f, c, sources);
        }
    }
}

TEST(DeviceModelFiles, AMoveThatPartlyFailsRecordsForUndoOnlyWhatMoved)
{
    ModelFixture f;
    f.device.writeFile("Media/src/a.txt", "a");
    f.device.writeFile("Media/dest/.keep", "");
    f.start();
    EXPECT_FALSE(f.model->moveFiles({"/src/missing.txt", "/src/a.txt"}, "/dest"));
    EXPECT_EQ(f.alertTitles(), std::vector<std::string>{"Move on Device"});
    EXPECT_EQ(f.model->undoArray(), QStringList{"/dest/a.txt"});
    EXPECT_EQ(f.model->undoPath(), "/src");
    EXPECT_FALSE(f.log.contains("window.playSound"));
}

TEST(DeviceModelFiles, AConfirmedFolderReplaceReplacesTheFolderWhole)
{
    for (const Transfer& t : kTransfers) {
        SCOPED_TRACE(t.name);
        ModelFixture f;
        t.to.write(f, "Folder/old.txt", "old");
        t.from.write(f, "Folder/new.txt", "new");
        f.start();
        f.answer(buttonOf(Reply::Yes, t.move));
        EXPECT_EQ(t.start(f, {t.from.path(f, "Folder")}), true);
        ASSERT_FALSE(f.presenter.shown.empty());
        EXPECT_EQ(f.presenter.shown[0].messageText, "Confirm folder replace");
        EXPECT_EQ(f.presenter.shown[0].informativeText,
                  "A file with the same name 'Folder' already exists at this location. Would you like to replace it ?");
        EXPECT_EQ(entries(t.to.local(f, "")), std::vector<std::string>{"Folder"});
        EXPECT_EQ(entries(t.to.local(f, "Folder")), std::vector<std::string>{"new.txt"});
        // A move takes the folder away; a copy leaves it.
        EXPECT_EQ(f.exists(t.from.local(f, "Folder")), !t.move);
    }
}

// A file of the user's on this computer is given up for the copy only once
// the copy is on the disk, so that a crash right after cannot leave neither.
TEST(DeviceModelFiles, AConfirmedReplaceOnThisComputerPutsTheCopyOnTheDiskFirst)
{
    ModelFixture f;
    f.dir.write("mac/dest/photo.jpg", "the user's own");
    f.device.writeFile("Media/src/photo.jpg", "from the device");
    f.start();
    f.answer(buttonOf(Reply::Yes, false));
    testsupport::SyncRecorder::clear();
    bool copied = false;
    f.onWorker([&] {
        copied = f.model->copyFilesFromDevice(request({"/src/photo.jpg"}, QString::fromStdString(f.mac("dest"))));
    });
    EXPECT_TRUE(copied);
    EXPECT_EQ(TempDir::read(f.mac("dest/photo.jpg")), "from the device");
    EXPECT_TRUE(testsupport::SyncRecorder::wasFlushed(f.mac("dest/photo.jpg")));
    EXPECT_EQ(entries(f.mac("dest")), std::vector<std::string>{"photo.jpg"});
}

TEST(DeviceModelFiles, AConfirmedFolderReplaceWhoseOldFolderCannotBeGivenUpSaysWhy)
{
    struct Case {
        const char* name;
        int yes;
        std::function<bool(iPhoneOsHandler&)> action;
        std::string existing;
        QString title, why; // why: a pattern
    };
    const Case cases[] = {
        {"new folder", 1, [](iPhoneOsHandler& m) { return m.createFolderOnDevice("/", "New"); }, "/New", "New Folder",
         R"(Error removing \(/New\)\.)"},
        {"move", 0, [](iPhoneOsHandler& m) { return m.moveFiles({"/src/New"}, "/dest"); }, "/dest/New",
         "Move on Device", R"(Error renaming \(/dest/New\) to \(/dest/\.quenbar-[0-9a-f]{8}-[0-9a-f]{16}-aside\)\.)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelFixture f;
        const auto media = std::make_shared<FakeMediaAfc::State>();
        // The device refuses renames, and a name no folder may hold stops a removal.
        media->folders["/New"] = {".", "..", "a/../../x"};
        media->folders["/src/New"] = {".", ".."};
        media->folders["/dest/New"] = {".", "..", "a/../../x"};
        startOverFakeTree(f, media);
        f.answer(c.yes);
        EXPECT_FALSE(c.action(*f.model));
        ASSERT_EQ(f.presenter.shown.size(), 2u);
        EXPECT_EQ(f.presenter.shown[1].messageText, c.title);
        EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern(c.why))
                        .match(f.presenter.shown[1].informativeText)
                        .hasMatch())
            << f.presenter.shown[1].informativeText.toStdString();
        EXPECT_TRUE(media->folders.count(c.existing));
        EXPECT_TRUE(f.model->undoArray().isEmpty());
    }
}

// Two instances on one device each choose where to build their replacement
// before either has anything there: never the same name.
TEST(DeviceModelFiles, ReplacementsOnTheDeviceAreBuiltUnderNamesOfTheirOwn)
{
    ModelFixture f;
    f.device.writeFile("Media/dest/a.txt", "the device's own");
    f.start();
    DeviceItemStore first(f.model->mobileDevice());
    DeviceItemStore second(f.model->mobileDevice());
    const std::string one = first.stagingPath("/dest/a.txt");
    const std::string two = second.stagingPath("/dest/a.txt");
    EXPECT_NE(one, two);
    for (const std::string& path : {one, two})
        EXPECT_EQ(path.rfind("/dest/.quenbar-", 0), 0u) << path;
}

// A device that says an item stands under every hidden name a replacement
// tries for its work cannot hold the copy or move up: it fails saying so,
// with the item it was to replace left as it was.
TEST(DeviceModelFiles, ADeviceThatClaimsEveryWorkNameFailsTheReplacement)
{
    struct Case {
        const char* name;
        int yes;
        std::function<bool(ModelFixture&)> action;
        QString title;
    };
    const Case cases[] = {
        {"copy", buttonOf(Reply::Yes, false),
         [](ModelFixture& f) {
             bool copied = true;
             f.onWorker([&] {
                 copied = f.model->copyFilesToDevice(request({QString::fromStdString(f.mac("a.txt"))}, "/dest"));
             });
             return copied;
         },
         "Copy to Device"},
        {"move", buttonOf(Reply::Yes, true),
         [](ModelFixture& f) { return f.model->moveFiles({"/src/a.txt"}, "/dest"); }, "Move on Device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> claimed{0}; // outlives the device that counts on it
        ModelFixture f;
        f.dir.write("mac/a.txt", "new");
        const auto media = std::make_shared<FakeMediaAfc::State>();
        media->folders["/dest"] = {".", "..", "a.txt"};
        media->folders["/src"] = {".", "..", "a.txt"};
        media->files["/dest/a.txt"] = {{"st_ifmt", "S_IFREG"}, {"st_size", "3"}};
        media->files["/src/a.txt"] = {{"st_ifmt", "S_IFREG"}, {"st_size", "3"}};
        // It gives in after many, so that a search without end shows as a failure, not a hang.
        media->claimsFileAt = [&claimed](const std::string& path) {
            return path.find("/.quenbar-") != std::string::npos && ++claimed <= 10000;
        };
        startOverFakeTree(f, media);
        f.answer(c.yes);
        EXPECT_FALSE(c.action(f));
        EXPECT_LT(claimed.load(), 10000);
        ASSERT_EQ(f.presenter.shown.size(), 2u);
        EXPECT_EQ(f.presenter.shown[1].messageText, c.title);
        EXPECT_EQ(f.presenter.shown[1].informativeText,
                  "Error opening destination file (/dest/a.txt).\n\nThe device says that an item stands under every "
                  "hidden name tried beside it.");
        EXPECT_TRUE(media->files.count("/dest/a.txt"));
        EXPECT_TRUE(media->removed.empty());
    }
}

TEST(DeviceModelFiles, AStoppedOrFailedReplacementLeavesTheOriginal)
{
    const std::string big(3 * 1024 * 1024, 'n');
    for (const bool toDevice : {false, true}) {
        for (const bool stopped : {true, false}) {
            SCOPED_TRACE(std::string(toDevice ? "to the device" : "to the computer") +
                         (stopped ? ", stopped" : ", failed"));
            ModelFixture f;
            f.device.writeFile(toDevice ? "Media/dest/big.bin" : "Media/big.bin", toDevice ? "original" : big);
            f.dir.write("mac/big.bin", toDevice ? big : "original");
            f.start();
            if (stopped) {
                // The user presses Stop once the copy has reported progress.
                f.dispatcher.onWorkerPost = [&] {
                    if (f.model->mobileDevice().getProgressText().rfind("Copying 1 of 1 items - ", 0) == 0)
                        f.model->stopCopying();
                };
            } else if (toDevice) {
                f.simulated()->faults().update([](auto& s) {
                    s.writeError = platform::mobiledevice::SimulatedFaultSettings::OffsetFault{
                        "/dest/.quenbar-*-partial", 2000000};
                });
            } else {
                f.simulated()->faults().update([](auto& s) {
                    s.readError = platform::mobiledevice::SimulatedFaultSettings::OffsetFault{"/big.bin", 2000000};
                });
            }
            f.answer(1); // Yes, replace
            f.log.take();
            bool copied = true;
            f.onWorker([&] {
                copied = toDevice
                             ? f.model->copyFilesToDevice(request({QString::fromStdString(f.mac("big.bin"))}, "/dest"))
                             : f.model->copyFilesFromDevice(request({"/big.bin"}, QString::fromStdString(f.mac(""))));
            });
            f.dispatcher.onWorkerPost = nullptr;

            EXPECT_FALSE(copied);
            const std::string original = toDevice ? f.onMedia("dest/big.bin") : f.mac("big.bin");
            EXPECT_EQ(TempDir::read(original), "original");
            EXPECT_EQ(entries(toDevice ? f.onMedia("dest") : f.mac("")), std::vector<std::string>{"big.bin"});
            EXPECT_TRUE(f.log.contains("window.hideLoading"));
            EXPECT_FALSE(f.log.contains("window.playSound"));
            // A stopped copy is no error; a failed one says why.
            if (stopped)
                EXPECT_EQ(f.presenter.shown.size(), 1u);
            else
                EXPECT_EQ(f.alertTitles().back(), toDevice ? "Copy to Device" : "Copy to Computer");
        }
    }
}

// What replacements on the device left when they were cut off (the program
// killed, the device gone) goes with the next replacement in the folder, and
// only that: a new item goes, as does an old one its replacement took the
// place of; one set aside is put back where its place is free and stays where
// something else took it; work another instance holds and names never
// recorded here stay.
TEST(DeviceModelFiles, WhatReplacementsOnTheDeviceLeftGoesWithTheNextAndWhatTheySetAsideIsPutBack)
{
    ModelFixture f;
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"})
        f.device.writeFile(std::string("Media/dest/") + name, std::string("the user's own ") + name);
    f.dir.write("mac/a.txt", "the new a.txt");
    f.start();
    const auto media = [&](const std::string& path) { return f.onMedia(path.substr(1)); };
    std::string taken;
    {
        DeviceItemStore cut(f.model->mobileDevice());
        // a.txt: its new one half built.
        f.device.writeFile("Media" + cut.stagingPath("/dest/a.txt") + "/half/a.txt", "half of a folder");
        // b.txt: replaced, the old one not yet removed; the user then deletes the new one.
        const std::string newB = cut.stagingPath("/dest/b.txt");
        f.device.writeFile("Media" + newB, "the new b.txt");
        ASSERT_TRUE(cut.rename("/dest/b.txt", cut.asidePath("/dest/b.txt")));
        ASSERT_TRUE(cut.rename(newB, "/dest/b.txt"));
        std::filesystem::remove(media("/dest/b.txt"));
        // c.txt: set aside, then an app writes a c.txt of its own.
        taken = cut.asidePath("/dest/c.txt");
        ASSERT_TRUE(cut.rename("/dest/c.txt", taken));
        f.device.writeFile("Media/dest/c.txt", "an app's c.txt");
        // d.txt: set aside, its new one never in place.
        ASSERT_TRUE(cut.rename("/dest/d.txt", cut.asidePath("/dest/d.txt")));
    } // its records are let go, as when the program ends
    DeviceItemStore underWay(f.model->mobileDevice());
    const std::string held = underWay.asidePath("/dest/e.txt");
    ASSERT_TRUE(underWay.rename("/dest/e.txt", held));
    const std::string unrecorded = hiddenWorkPath("/dest/f.txt", platform::randomWorkToken() + "-staging");
    f.device.writeFile("Media" + unrecorded, "not made here");

    f.answer(buttonOf(Reply::Yes, false));
    bool copied = false;
    f.onWorker(
        [&] { copied = f.model->copyFilesToDevice(request({QString::fromStdString(f.mac("a.txt"))}, "/dest")); });

    EXPECT_TRUE(copied);
    EXPECT_EQ(TempDir::read(f.onMedia("dest/a.txt")), "the new a.txt");
    EXPECT_EQ(TempDir::read(f.onMedia("dest/c.txt")), "an app's c.txt");
    EXPECT_EQ(TempDir::read(media(taken)), "the user's own c.txt");
    EXPECT_EQ(TempDir::read(f.onMedia("dest/d.txt")), "the user's own d.txt");
    EXPECT_EQ(TempDir::read(media(held)), "the user's own e.txt");
    std::vector<std::string> expected{"a.txt", "c.txt", "d.txt", taken.substr(6), held.substr(6), unrecorded.substr(6)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries(f.onMedia("dest")), expected);
}

// A file of the same name that appears on the device while a new one is
// copied there is the user's (another program put it there): it is kept, and
// the copy says why it failed.
TEST(DeviceModelFiles, AFileThatAppearsWhereANewOneIsBeingCopiedIsKept)
{
    ModelFixture f;
    f.device.writeFile("Media/dest/.keep", "");
    f.start();
    const std::string source = f.dir.write("mac/new.bin", std::string(3 * 1024 * 1024, 'n'));
    // Once the copy is planned and under way, another program writes the name.
    f.dispatcher.onWorkerPost = [&] {
        if (!f.exists(f.onMedia("dest/new.bin")))
            f.device.writeFile("Media/dest/new.bin", "appeared meanwhile");
    };
    bool copied = true;
    f.onWorker([&] { copied = f.model->copyFilesToDevice(request({QString::fromStdString(source)}, "/dest")); });
    f.dispatcher.onWorkerPost = nullptr;

    EXPECT_FALSE(copied);
    EXPECT_EQ(TempDir::read(f.onMedia("dest/new.bin")), "appeared meanwhile");
    EXPECT_EQ(entries(f.onMedia("dest")), (std::vector<std::string>{".keep", "new.bin"}));
    ASSERT_FALSE(f.presenter.shown.empty());
    EXPECT_EQ(f.presenter.shown.back().messageText, "Copy to Device");
    EXPECT_EQ(f.presenter.shown.back().informativeText,
              "Error writing destination file (/dest/new.bin).\n\nAn item of that name appeared on the device during "
              "the copy and was kept.");
    EXPECT_FALSE(f.log.contains("window.playSound"));
}

// A device that goes away part-way is named as the cause, in an alert titled
// as the action is; not another application locking the file.
TEST(DeviceModelFiles, ACopyCutOffByTheDeviceGoingAwaySaysSo)
{
    ModelFixture f;
    f.device.writeFile("Media/big.bin", std::string(3 * 1024 * 1024, 'g'));
    f.start();
    f.simulated()->faults().update([](auto& s) { s.unplugAfterBytes = 1024 * 1024 + 5; });
    bool copied = true;
    f.onWorker(
        [&] { copied = f.model->copyFilesFromDevice(request({"/big.bin"}, QString::fromStdString(f.mac("")))); });
    EXPECT_FALSE(copied);
    ASSERT_FALSE(f.presenter.shown.empty());
    EXPECT_EQ(f.presenter.shown.back().messageText, "Copy to Computer");
    EXPECT_EQ(f.presenter.shown.back().informativeText,
              "Error reading from device file (/big.bin).\n\nThe device stopped answering or was disconnected.");
}

TEST(DeviceModelFiles, CopiesToTheDeviceRootAndTheirReload)
{
    ModelFixture f;
    f.start();
    const QStringList sources = {QString::fromStdString(f.dir.write("mac/a", "a")),
                                 QString::fromStdString(f.dir.write("mac/b", "b")),
                                 QString::fromStdString(f.dir.write("mac/c", "c"))};
    f.log.take();
    bool copied = false;
    f.onWorker([&] { copied = f.model->copyFilesToDevice(request(sources, "/")); });
    EXPECT_TRUE(copied);
    for (const char* name : {"a", "b", "c"})
        EXPECT_EQ(TempDir::read(f.onMedia(name)), name);
    ASSERT_EQ(f.browser.reloads.size(), 1u);
    EXPECT_EQ(f.browser.reloads[0],
              (QVariantMap{{"action", "CopyFilesToDevice"}, {"paths", QStringList{"/a", "/b", "/c"}}}));
    const Calls calls = f.log.take();
    EXPECT_EQ(calls.front(), "window.showLoading(1,Copying, please wait...,0)");
    EXPECT_EQ(Calls(calls.end() - 4, calls.end()),
              (Calls{"window.hideLoading", "browser.reloadNodesAfterAction(CopyFilesToDevice)",
                     "window.refreshFreeSpace", "window.playSound"}));
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(),
                            [](const std::string& call) { return call.rfind("window.updateCopyIndicator", 0) == 0; }));
}

TEST(DeviceModelFiles, ExceptionsInTransfersFollowTheHandler)
{
    for (const bool toDevice : {false, true}) {
        ModelFixture f;
        f.device.writeFile("Media/a.txt", "old");
        f.dir.write("mac/a.txt", "old");
        f.start();
        f.presenter.onAlert = [](const platform::AlertRequest& alert) {
            if (alert.messageText == "Confirm file replace")
                throw platform::Exception("NSInternalInconsistencyException", "boom");
        };
        f.log.take();
        bool copied = true;
        f.onWorker([&] {
            copied = toDevice ? f.model->copyFilesToDevice(request({QString::fromStdString(f.mac("a.txt"))}, "/"))
                              : f.model->copyFilesFromDevice(request({"/a.txt"}, QString::fromStdString(f.mac(""))));
        });
        EXPECT_FALSE(copied);
        ASSERT_EQ(f.presenter.shown.size(), 2u);
        EXPECT_EQ(f.presenter.shown[1].messageText,
                  toDevice ? "There was an Copying File(s)." : "There was an Error Copying File(s).");
        EXPECT_TRUE(f.presenter.shown[1].informativeText.startsWith("Reason :boom\n Dic:"));
        EXPECT_TRUE(f.log.contains("window.hideLoadingOnMainThread"));
        EXPECT_NE(f.errorLog().find(toDevice ? "Error in copyFilesToDevice" : "Error in copyFilesFromDevice"),
                  std::string::npos);
    }
}

TEST(DeviceModelFiles, OpeningAFileCopiesItUnderAUniqueNameInThePrivateTemporaryFolder)
{
    ModelFixture f;
    f.device.writeFile("Media/DCIM/photo.jpg", "jpeg");
    f.start();
    f.onWorker([&] { EXPECT_TRUE(f.model->openFile("/DCIM/photo.jpg")); });
    f.onWorker([&] { EXPECT_TRUE(f.model->openFile("/DCIM/photo.jpg")); });
    ASSERT_EQ(f.workspace.opened.size(), 2u);
    EXPECT_NE(f.workspace.opened[0], f.workspace.opened[1]);
    for (const QString& opened : f.workspace.opened) {
        EXPECT_TRUE(opened.startsWith(QString::fromStdString(f.settings.temporaryFolder + "/")));
        EXPECT_TRUE(opened.endsWith("/photo.jpg"));
        EXPECT_EQ(TempDir::read(opened.toStdString()), "jpeg");
    }

    f.onWorker([&] { EXPECT_FALSE(f.model->openFile("/DCIM/missing.jpg")); });
    EXPECT_EQ(f.alertTitles(), std::vector<std::string>{"Open File"});
    EXPECT_EQ(f.workspace.opened.size(), 2u);
}

TEST(DeviceModelFiles, TypedNamesWithSlashOrDotsAreRefused)
{
    for (const QString& name : {QString("a/b"), QString(".."), QString("."), QString(""), QString("../up")}) {
        SCOPED_TRACE(name.toStdString());
        ModelFixture f;
        f.device.writeFile("Media/dir/file.txt", "x");
        f.start();
        EXPECT_FALSE(f.model->renameFile("/dir/file.txt", name));
        EXPECT_FALSE(f.model->createFolderOnDevice("/dir", name));
        EXPECT_EQ(f.alertTitles(), (std::vector<std::string>{"Rename File or Folder", "New Folder"}));
        EXPECT_TRUE(f.presenter.shown[0].informativeText.contains("cannot contain \"/\""));
        EXPECT_EQ(entries(f.onMedia("dir")), std::vector<std::string>{"file.txt"});
        EXPECT_EQ(entries(f.onMedia("")), (std::vector<std::string>{"Quenbar", "com.apple.itunes.lock_sync", "dir"}));
    }
}

TEST(DeviceModelFiles, Rename)
{
    ModelFixture f;
    f.device.writeFile("Media/dir/file.txt", "x");
    f.device.writeFile("Media/dir/other.txt", "keep");
    f.start();
    EXPECT_TRUE(f.model->renameFile("/dir/file.txt", "report.final.txt"));
    EXPECT_EQ(f.browser.reloads.back(), (QVariantMap{{"action", "Renaming"}, {"newName", "report.final"}}));
    EXPECT_TRUE(f.exists(f.onMedia("dir/report.final.txt")));

    // A rename never destroys another item.
    EXPECT_FALSE(f.model->renameFile("/dir/report.final.txt", "other.txt"));
    EXPECT_EQ(f.alertTitles(), std::vector<std::string>{"Rename File or Folder"});
    EXPECT_EQ(TempDir::read(f.onMedia("dir/other.txt")), "keep");
    EXPECT_TRUE(f.exists(f.onMedia("dir/report.final.txt")));
}

TEST(DeviceModelFiles, NewFolderAndItsReplaceQuestion)
{
    struct Case {
        const char* existing; // "file", "folder" or nothing
        int button;           // "No" 0, "Yes" 1
        bool created;
    };
    const Case cases[] = {
        {nullptr, 0, true}, {"folder", 0, false}, {"folder", 1, true}, {"file", 0, false}, {"file", 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.existing ? c.existing : "nothing") + " answered " + std::to_string(c.button));
        ModelFixture f;
        if (c.existing && std::string(c.existing) == "folder")
            f.device.writeFile("Media/New/inside.txt", "x");
        else if (c.existing)
            f.device.writeFile("Media/New", "x");
        f.start();
        f.answer(c.button);
        EXPECT_EQ(f.model->createFolderOnDevice("/", "New"), c.created);
        if (c.existing) {
            ASSERT_EQ(f.presenter.shown.size(), 1u);
            EXPECT_EQ(f.presenter.shown[0].messageText, "Confirm File Replace");
            EXPECT_EQ(f.presenter.shown[0].informativeText,
                      std::string(c.existing) == "folder"
                          ? "A folder with the same name already exists, would you like to replace it ? "
                          : "A file with the same name already exists, would you like to replace it ? ");
            EXPECT_EQ(f.presenter.shown[0].buttons, (QStringList{"No", "Yes"}));
        } else {
            EXPECT_TRUE(f.presenter.shown.empty());
        }
        if (c.created)
            EXPECT_TRUE(f.model->mobileDevice().isDirectory("/New") && f.model->getFileListing("/New").size() <= 2);
        else if (std::string(c.existing) == "folder")
            EXPECT_TRUE(f.exists(f.onMedia("New/inside.txt")));
        else
            EXPECT_TRUE(f.model->fileExists("/New"));
    }
}

TEST(DeviceModelFiles, DeleteOnAWorker)
{
    ModelFixture f;
    f.device.writeFile("Media/a.txt", "a");
    f.device.writeFile("Media/dir/b.txt", "b");
    f.start();
    f.log.take();
    f.onWorker([&] { EXPECT_TRUE(f.model->deleteItems({"/a.txt", "/dir"})); });
    EXPECT_FALSE(f.exists(f.onMedia("a.txt")) || f.exists(f.onMedia("dir")));
    EXPECT_EQ(f.log.startingWith("window.updateCopyIndicator").size(), 2u);
    EXPECT_TRUE(f.log.contains("browser.reloadNodesAfterAction(Deleting)"));
    EXPECT_TRUE(f.log.contains("window.playTrash") && f.log.contains("window.refreshFreeSpace"));

    f.log.take();
    f.onWorker([&] { EXPECT_FALSE(f.model->deleteItems({"/missing"})); });
    EXPECT_EQ(f.alertTitles(), std::vector<std::string>{"Delete From Device"});
    EXPECT_FALSE(f.log.contains("window.playTrash"));
}

TEST(DeviceModelFiles, WhileAWorkerUsesTheDeviceTheUsersActionsAreRefusedNotWaitedFor)
{
    ModelFixture f;
    f.device.writeFile("Media/a.txt", "a");
    f.device.writeFile("Media/b.txt", "b");
    f.device.writeFile("Media/Trip/x.txt", "x");
    f.start();
    f.select("File System", "Media");

    // The delete keeps the device from its first progress report until released.
    // A main thread that waited for it would block here: the delete then goes
    // on by itself after a while, so that the test fails instead of hanging.
    std::promise<void> holding;
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    bool first = true;
    f.dispatcher.onWorkerPost = [&] {
        if (!std::exchange(first, false))
            return;
        holding.set_value();
        released.wait_for(testsupport::kHangBound);
    };
    f.workers.start("Delete", [&] { f.model->deleteItems({"/a.txt", "/b.txt"}); });
    holding.get_future().wait();

    struct Case {
        const char* name;
        std::function<bool()> action;
        std::string title;
    };
    const Case cases[] = {
        {"rename", [&] { return f.model->renameFile("/Trip/x.txt", "y.txt"); }, "Rename File or Folder"},
        {"new folder", [&] { return f.model->createFolderOnDevice("/Trip", "New"); }, "New Folder"},
        {"move", [&] { return f.model->moveFiles({"/Trip/x.txt"}, "/"); }, "Move on Device"},
        // Nor do the steps of a connection's set-up wait for the worker.
        {"left-pane model",
         [&] {
             f.model->createContentsArray();
             return !f.model->foldersArray().isEmpty();
         },
         "Connect as Mobile"},
        {"app listing",
         [&] {
             f.model->getAppListingDic();
             return false;
         },
         "Loading Apps"},
        {"product folder",
         [&] {
             f.model->createQuenbarFolder();
             return false;
         },
         "Connect as Mobile"},
        {"migration", [&] { return f.model->migrateToQuenbar4(); }, "Connect as Mobile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.presenter.shown.clear();
        f.log.take();
        EXPECT_FALSE(c.action());
        EXPECT_EQ(f.alertTitles(), std::vector<std::string>{c.title});
        if (!f.presenter.shown.empty()) {
            EXPECT_EQ(f.presenter.shown[0].informativeText,
                      "The device is busy with another operation. Please try again once it has finished.");
        }
    }
    EXPECT_TRUE(f.exists(f.onMedia("Trip/x.txt")));
    EXPECT_FALSE(f.exists(f.onMedia("Trip/New")));
    EXPECT_TRUE(f.model->undoArray().isEmpty());

    release.set_value();
    f.finishWorkers();
    EXPECT_FALSE(f.exists(f.onMedia("a.txt")));
    EXPECT_FALSE(f.exists(f.onMedia("b.txt")));
    // The delete has ended: the device is the user's again.
    EXPECT_TRUE(f.model->renameFile("/Trip/x.txt", "y.txt"));
    EXPECT_TRUE(f.exists(f.onMedia("Trip/y.txt")));
}

TEST(DeviceModelFiles, Queries)
{
    ModelFixture f;
    f.device.writeFile("Media/dir/a.bin", std::string(3000, 'a'));
    f.device.writeFile("Media/dir/sub/b.bin", std::string(3000, 'b'));
    f.device.set("FSFreeBytes", qint64(5) * 1024 * 1024 * 1024 + 1);
    f.device.setValue("SerialNumber", "DNPKW1A2B3C4");
    f.start();
    EXPECT_TRUE(f.model->getFileListing("/dir").contains("a.bin"));
    EXPECT_TRUE(f.model->getFileListing("/nowhere").isEmpty());
    EXPECT_EQ(f.model->getFileSize("/dir/a.bin"), "3 KB");
    EXPECT_EQ(f.model->getFileSize("/dir"), "6 KB");
    EXPECT_EQ(f.model->getPartitionSize(), "Free Space 5.0 GB");
    EXPECT_TRUE(f.model->mobileDevice().isDirectory("/dir") && !f.model->fileExists("/dir") &&
                f.model->fileExists("/dir/a.bin"));
    EXPECT_TRUE(f.model->getModificationDateForFile("/dir/a.bin").has_value());
    EXPECT_EQ(f.model->getModificationDateForFile("/dir/missing"), std::nullopt);
    EXPECT_EQ(f.model->getDeviceSerial(), "DNPKW1A2B3C4");
}

TEST(DeviceModelFiles, ACreationDateOnlyWhereTheDeviceRecordsOne)
{
    ModelFixture f;
    const auto media = std::make_shared<FakeMediaAfc::State>();
    media->files["/dated.jpg"] = {
        {"st_ifmt", "S_IFREG"}, {"st_mtime", "1350000000000000000"}, {"st_birthtime", "1340000000000000000"}};
    media->files["/undated.jpg"] = {{"st_ifmt", "S_IFREG"}, {"st_mtime", "1350000000000000000"}};
    startOverFakeTree(f, media);
    EXPECT_TRUE(f.model->getCreationDateForFile("/dated.jpg").has_value());
    EXPECT_EQ(f.model->getCreationDateForFile("/undated.jpg"), std::nullopt);
    EXPECT_TRUE(f.model->getModificationDateForFile("/undated.jpg").has_value());
}

TEST(DeviceModelFiles, MediaTrackCopies)
{
    ModelFixture f;
    f.device.writeFile("Media/iTunes_Control/Music/F01/ABCD.mp3", "mp3");
    f.start();
    auto track = std::make_shared<iPodTrackObj>();
    track->path = "/iTunes_Control/Music/F01/ABCD.mp3";
    const QVariantMap copied = f.model->copyTrackToTempFolder(track);
    EXPECT_EQ(copied.value("Success").toInt(), 1);
    EXPECT_TRUE(copied.value("Info").toString().endsWith("/Track.mp3"));
    EXPECT_EQ(TempDir::read(copied.value("Info").toString().toStdString()), "mp3");

    auto missing = std::make_shared<iPodTrackObj>();
    missing->path = "/iTunes_Control/Music/F01/GONE.mp3";
    const QVariantMap failed = f.model->copyTrackToTempFolder(missing);
    EXPECT_EQ(failed.value("Success").toInt(), 0);
    EXPECT_FALSE(failed.value("Info").toString().isEmpty());

    // A copy to a free name never replaces; a replacing one does.
    const QString song = QString::fromStdString(f.mac("song.mp3"));
    EXPECT_TRUE(f.model->simpleCopyIphoneFile(track, song, false));
    EXPECT_EQ(TempDir::read(f.mac("song.mp3")), "mp3");
    f.dir.write("mac/song.mp3", "the user's own");
    EXPECT_FALSE(f.model->simpleCopyIphoneFile(track, song, false));
    EXPECT_EQ(TempDir::read(f.mac("song.mp3")), "the user's own");
    EXPECT_TRUE(f.model->simpleCopyIphoneFile(track, song, true));
    EXPECT_EQ(TempDir::read(f.mac("song.mp3")), "mp3");
    EXPECT_FALSE(f.model->simpleCopyIphoneFile(missing, QString::fromStdString(f.mac("gone.mp3")), true));
    ASSERT_EQ(f.logs.iPodLogsArray().size(), 2u);
    EXPECT_EQ(f.logs.iPodLogsArray()[0]->status, "Error");
    EXPECT_EQ(f.logs.iPodLogsArray()[0]->theTrack, track);
    EXPECT_EQ(f.logs.iPodLogsArray()[1]->theTrack, missing);
}

// A copy to this computer that cannot go on because its folder or its source
// changed says what changed, in the alert of the action; not that another
// application may be locking a file.
TEST(DeviceModelFiles, ACopyWhoseFolderOrSourceChangesSaysWhatChanged)
{
    constexpr std::size_t MiB = 1024 * 1024;
    struct Case {
        const char* name;
        bool folderMade;
        // What happens once the copy has written its first part.
        std::function<void(ModelFixture&, const std::string& folder)> meanwhile;
        std::function<std::string(const std::string& folder)> why;
    };
    const Case cases[] = {
        {"the folder is gone before", false, nullptr,
         [](const std::string& folder) {
             return "Error opening destination file (" + folder + "/big.bin).\n\nThe folder (" + folder +
                    ") no longer exists.";
         }},
        {"the folder goes meanwhile", true,
         [](ModelFixture&, const std::string& folder) { std::filesystem::remove_all(folder); },
         [](const std::string& folder) {
             return "Error writing destination file (" + folder + "/big.bin).\n\nThe folder (" + folder +
                    ") no longer exists.";
         }},
        {"the device file gets shorter meanwhile", true,
         [](ModelFixture& f, const std::string&) { std::filesystem::resize_file(f.onMedia("big.bin"), MiB + MiB / 2); },
         [](const std::string&) {
             return std::string("Error reading from device file (/big.bin).\n\nThe file changed while it was copied.");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelFixture f;
        f.device.writeFile("Media/big.bin", std::string(3 * MiB, 'b'));
        const std::string folder = f.mac("dest");
        if (c.folderMade)
            std::filesystem::create_directories(folder);
        f.start();
        bool happened = false;
        f.dispatcher.onWorkerPost = [&] {
            if (c.meanwhile && !happened &&
                f.model->mobileDevice().getProgressText().rfind("Copying 1 of 1 items - ", 0) == 0) {
                happened = true;
                c.meanwhile(f, folder);
            }
        };
        bool copied = true;
        f.onWorker(
            [&] { copied = f.model->copyFilesFromDevice(request({"/big.bin"}, QString::fromStdString(folder))); });
        f.dispatcher.onWorkerPost = nullptr;
        EXPECT_FALSE(copied);
        EXPECT_EQ(happened, bool(c.meanwhile));
        ASSERT_EQ(f.presenter.shown.size(), 1u);
        EXPECT_EQ(f.presenter.shown[0].messageText, "Copy to Computer");
        EXPECT_EQ(f.presenter.shown[0].informativeText.toStdString(), c.why(folder));
        if (f.exists(folder)) {
            EXPECT_EQ(entries(folder), std::vector<std::string>{});
        }
    }
}

TEST(DeviceModelFiles, ACopyIntoAReadOnlyFolderSaysItIsReadOnly)
{
    ModelFixture f;
    const testsupport::ScratchDisk disk(f.dir.path(), 1024 * 1024, testsupport::ScratchDisk::Access::ReadOnly);
    if (disk.path().empty())
        GTEST_SKIP() << disk.skipReason();
    f.device.writeFile("Media/a.txt", "a");
    f.device.writeFile("Media/Trip/day1.jpg", "day 1");
    f.start();
    for (const char* item : {"a.txt", "Trip"}) {
        SCOPED_TRACE(item);
        f.presenter.shown.clear();
        bool copied = true;
        f.onWorker([&] {
            copied = f.model->copyFilesFromDevice(request({QString("/") + item}, QString::fromStdString(disk.path())));
        });
        EXPECT_FALSE(copied);
        ASSERT_EQ(f.presenter.shown.size(), 1u);
        EXPECT_EQ(f.presenter.shown[0].messageText, "Copy to Computer");
        EXPECT_EQ(f.presenter.shown[0].informativeText.toStdString(),
                  "Error opening destination file (" + disk.file(item) + ").\n\nThe folder (" + disk.path() +
                      ") is read-only. Copy to another folder, or make this one writable.");
    }
}

// Items copied before the disk filled stay whole; the alert names them, how
// much of the folder it filled in arrived, and what was not copied, a
// replacement among them (it takes its place only once every item is copied).
TEST(DeviceModelFiles, ACopyThatFillsTheDiskSaysWhichItemsArrived)
{
    ModelFixture f;
    // Room for the small files and two of the three photos, not for the third.
    const testsupport::ScratchDisk disk(f.dir.path(), 128 * 1024);
    if (disk.path().empty())
        GTEST_SKIP() << disk.skipReason();
    const std::string photo(48 * 1024, 'p');
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        f.device.writeFile(std::string("Media/src/") + name, std::string("new ") + name);
    for (const char* name : {"day1.jpg", "day2.jpg", "day3.jpg"})
        f.device.writeFile(std::string("Media/src/Trip/") + name, photo);
    std::ofstream(disk.file("c.txt")) << "old c.txt";
    f.start();
    f.answer(buttonOf(Reply::Yes, false));
    bool copied = true;
    f.onWorker([&] {
        copied = f.model->copyFilesFromDevice(
            request({"/src/c.txt", "/src/a.txt", "/src/Trip", "/src/b.txt"}, QString::fromStdString(disk.path())));
    });
    EXPECT_FALSE(copied);
    EXPECT_EQ(entries(disk.path()), (std::vector<std::string>{"Trip", "a.txt", "c.txt"}));
    EXPECT_EQ(TempDir::read(disk.file("a.txt")), "new a.txt");
    EXPECT_EQ(TempDir::read(disk.file("c.txt")), "old c.txt");
    const std::vector<std::string> arrived = entries(disk.file("Trip"));
    ASSERT_EQ(arrived.size(), 2u);
    std::string filled;
    for (const char* name : {"day1.jpg", "day2.jpg", "day3.jpg"})
        if (std::find(arrived.begin(), arrived.end(), name) == arrived.end())
            filled = name;
        else
            EXPECT_EQ(TempDir::read(disk.file(std::string("Trip/") + name)), photo);
    ASSERT_EQ(f.presenter.shown.size(), 2u);
    EXPECT_EQ(f.presenter.shown[1].messageText, "Copy to Computer");
    EXPECT_EQ(f.presenter.shown[1].informativeText.toStdString(),
              "Error writing destination file (" + disk.file("Trip/" + filled) +
                  ").\n\nThe disk is full.\n\nCopied before it filled:\na.txt\nTrip (2 of its 3 files)\n\nNot "
                  "copied:\nc.txt (the one already there is unchanged)\nb.txt");
}

namespace {

// Confirmed replacements on each kind of file system this computer may write to.
class DeviceModelLocalReplace : public ::testing::TestWithParam<testsupport::FolderKind> {
protected:
    void SetUp() override
    {
        if (out.path().empty())
            GTEST_SKIP() << out.skipReason();
    }

    ModelFixture f;
    testsupport::WriteFolder out{GetParam(), f.dir.path()};
};

INSTANTIATE_TEST_SUITE_P(FileSystems, DeviceModelLocalReplace, ::testing::ValuesIn(testsupport::allFolderKinds()),
                         [](const auto& info) { return testsupport::folderKindName(info.param); });

} // namespace

// Two instances replace the same file in one folder at once: each builds its
// copy under a staging name of its own, so that one whose copy fails never
// takes away the other's; both replacements land, the later one last.
TEST_P(DeviceModelLocalReplace, TwoInstancesReplacingOneFileNeverShareAStagingName)
{
    ModelFixture other;
    out.write("a.txt", "the user's own");
    f.device.writeFile("Media/a.txt", "first instance's a.txt");
    f.device.writeFile("Media/big.bin", std::string(2 * 1024 * 1024, 'b'));
    other.device.writeFile("Media/a.txt", "second instance's a.txt");
    f.start();
    other.start();
    f.answer(buttonOf(Reply::Yes, false));
    other.answer(buttonOf(Reply::Yes, false));
    // Both have chosen where to build their copy before either has one there;
    // the second lands its copy once the first has its own in place, and ends
    // before the first puts its own in the file's place.
    std::promise<void> bothChose;
    const std::shared_future<void> chosen = bothChose.get_future().share();
    std::atomic<int> choices{0};
    const auto arrive = [&] {
        if (++choices == 2)
            bothChose.set_value();
        chosen.wait_for(testsupport::kHangBound);
    };
    const auto progressIs = [](ModelFixture& fixture, const char* prefix) {
        return fixture.model->mobileDevice().getProgressText().rfind(std::string(prefix) + " - ", 0) == 0;
    };
    bool firstChose = false;
    bool secondChose = false;
    std::atomic<bool> firstLanded{false};
    f.dispatcher.onWorkerPost = [&] {
        if (!firstChose && progressIs(f, "Copying 1 of 2 items")) {
            firstChose = true;
            arrive();
        } else if (!firstLanded && progressIs(f, "Copying 2 of 2 items")) {
            firstLanded = true;
            testsupport::pollUntil([&] { return other.workers.running() == 0; });
        }
    };
    other.dispatcher.onWorkerPost = [&] {
        if (!secondChose && progressIs(other, "Copying 1 of 1 items")) {
            secondChose = true;
            arrive();
            testsupport::pollUntil([&] { return firstLanded.load(); });
        }
    };
    const QString folder = QString::fromStdString(out.path());
    bool copied[2] = {false, false};
    f.workers.start("first copy", [&] {
        copied[0] = f.model->copyFilesFromDevice(request({"/a.txt", "/big.bin"}, folder));
    });
    other.workers.start("second copy",
                        [&] { copied[1] = other.model->copyFilesFromDevice(request({"/a.txt"}, folder)); });
    EXPECT_TRUE(f.dispatcher.runUntil([&] {
        other.dispatcher.runPending();
        return f.workers.running() == 0 && other.workers.running() == 0;
    }));
    f.finishWorkers();
    other.finishWorkers();

    EXPECT_TRUE(copied[0]) << (f.presenter.shown.size() > 1 ? f.presenter.shown[1].informativeText.toStdString() : "");
    EXPECT_TRUE(copied[1]) << (other.presenter.shown.size() > 1 ? other.presenter.shown[1].informativeText.toStdString()
                                                                : "");
    EXPECT_TRUE(firstLanded);
    EXPECT_EQ(TempDir::read(out.file("a.txt")), "first instance's a.txt");
    EXPECT_EQ(out.entries(), (std::set<std::string>{"a.txt", "big.bin"}));
}

// What copies killed part-way left in a folder goes with the next replacement
// there, and only that: a staging folder still held stays, as does anything
// else under such a name; a file set aside whose place is free is put back,
// and one whose place is taken stays, with its staging folder.
TEST_P(DeviceModelLocalReplace, StagingFoldersKilledCopiesLeftAreClearedAndWhatTheySetAsidePutBackOrKept)
{
    const auto stagingFolder = [&](const std::string& inside, const std::string& contents) {
        const std::string name = platform::newWorkName("-staging");
        out.write(name + "/" + inside, contents);
        return name;
    };
    out.write("c.txt", "the user's own c");
    stagingFolder("new/c.txt", "a killed copy's c");
    stagingFolder("old/d.txt", "the user's own d");
    stagingFolder("old/Trip/day1.jpg", "the user's own day 1");
    const std::string taken = stagingFolder("old/c.txt", "what c.txt held before");
    const std::string held = stagingFolder("new/e.txt", "a copy under way");
    const int holder = ::open(out.file(held).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    const std::string fifo = platform::newWorkName("-staging");
    ASSERT_EQ(::mkfifo(out.file(fifo).c_str(), 0600), 0);
    f.device.writeFile("Media/c.txt", "from the device");
    f.start();
    f.answer(buttonOf(Reply::Yes, false));
    bool copied = false;
    f.onWorker([&] { copied = f.model->copyFilesFromDevice(request({"/c.txt"}, QString::fromStdString(out.path()))); });
    ::close(holder);

    EXPECT_TRUE(copied);
    EXPECT_EQ(TempDir::read(out.file("c.txt")), "from the device");
    EXPECT_EQ(TempDir::read(out.file("d.txt")), "the user's own d");
    EXPECT_EQ(TempDir::read(out.file("Trip/day1.jpg")), "the user's own day 1");
    EXPECT_EQ(out.entries(), (std::set<std::string>{"c.txt", "d.txt", "Trip", held, fifo, taken}));
    EXPECT_EQ(TempDir::read(out.file(held + "/new/e.txt")), "a copy under way");
    EXPECT_EQ(TempDir::read(out.file(taken + "/old/c.txt")), "what c.txt held before");
}

namespace {

// This computer's items, where another program takes the place of an item
// the moment it is set aside.
class PlaceTakenOnceSetAside : public LocalItemStore {
public:
    explicit PlaceTakenOnceSetAside(std::string place) : m_place(std::move(place)) {}

    bool rename(const std::string& from, const std::string& to) override
    {
        const bool renamed = LocalItemStore::rename(from, to);
        if (renamed && from == m_place)
            std::ofstream(m_place) << "another program's";
        return renamed;
    }

private:
    const std::string m_place;
};

} // namespace

// A replacement that cannot take its place (a folder, where a file now
// stands) puts the item it set aside back only where the place is free:
// what took it meanwhile stays, and so does the item set aside, in its
// staging folder, which the alert names.
TEST_P(DeviceModelLocalReplace, AnItemSetAsideIsNeverPutBackOverOneThatTookItsPlace)
{
    const std::string place = out.write("Trip", "the user's own");
    std::string why;
    {
        PlaceTakenOnceSetAside store(place);
        const std::string replacement = store.stagingPath(place);
        ASSERT_FALSE(replacement.empty()) << store.errorText();
        std::filesystem::create_directory(replacement);
        std::ofstream(replacement + "/day1.jpg") << "from the device";
        EXPECT_FALSE(ItemSwap::replace(store, replacement, place));
        why = store.errorText();
    }
    EXPECT_EQ(TempDir::read(place), "another program's");
    std::set<std::string> staging = out.entries();
    staging.erase("Trip");
    ASSERT_EQ(staging.size(), 1u);
    const std::string aside = out.file(*staging.begin() + "/old/Trip");
    EXPECT_EQ(TempDir::read(aside), "the user's own");
    EXPECT_NE(why.find("Another item took the place of (" + place +
                       ") meanwhile and was kept; the one it was to replace is kept at (" + aside + ")."),
              std::string::npos)
        << why;
}

// Where the file system gives no lock, or an exclusive one only on a file
// open for writing (NFS, where a folder cannot be opened so), a replacement on
// this computer still lands, its staging folder held through a lock file; a
// killed copy's staging folder goes with the next replacement at once where
// its lock can be taken, else once nothing in it has changed for a day; one
// whose copy is under way stays.
TEST(DeviceModelLocalReplaceLocks, WhereLocksFailReplacementsLandAndAKilledCopysStagingGoesOnceLeft)
{
    for (const auto kind : testsupport::LockFaults::failing()) {
        const bool takenAtOnce = testsupport::LockFaults::locksFilesOpenForWriting(kind);
        SCOPED_TRACE(testsupport::LockFaults::name(kind));
        ModelFixture f;
        const testsupport::WriteFolder out(testsupport::FolderKind::ThisDisk, f.dir.path());
        const testsupport::LockFaults faults(kind);
        const auto stagingFolder = [&](const std::string& inside) {
            const std::string name = platform::newWorkName("-staging");
            out.write(name + "/.lock", "");
            out.write(name + "/new/" + inside, "a copy's " + inside);
            return name;
        };
        const std::string killed = stagingFolder("c.txt");
        const std::string underWay = stagingFolder("e.txt");
        // Held where locks can be had on a file open for writing.
        const int holder = ::open(out.file(underWay + "/.lock").c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        ::flock(holder, LOCK_EX | LOCK_NB);
        out.write("c.txt", "the user's own c");
        f.device.writeFile("Media/c.txt", "from the device");
        f.start();
        const auto replace = [&] {
            f.answer(buttonOf(Reply::Yes, false));
            bool copied = false;
            f.onWorker([&] {
                copied = f.model->copyFilesFromDevice(request({"/c.txt"}, QString::fromStdString(out.path())));
            });
            return copied;
        };

        EXPECT_TRUE(replace());
        EXPECT_EQ(TempDir::read(out.file("c.txt")), "from the device");
        std::set<std::string> expected = {"c.txt", underWay};
        if (!takenAtOnce)
            expected.insert(killed);
        EXPECT_EQ(out.entries(), expected);
        if (!takenAtOnce) {
            // A day later.
            ASSERT_TRUE(testsupport::LockFaults::dateBack(out.file(killed)));
            EXPECT_TRUE(replace());
            EXPECT_EQ(out.entries(), (std::set<std::string>{"c.txt", underWay}));
        }
        ::close(holder);
        EXPECT_EQ(TempDir::read(out.file(underWay + "/new/e.txt")), "a copy's e.txt");
    }
}
