/*
 * Exercises the export job that writes a list of files into a folder, asks before replacing and
 * reports the outcome. A test builds a request and passes it to run(), which starts the job on a
 * worker, answers its questions on the main thread from `presenter.answers`, and returns once the
 * report has arrived. The tests then compare the folder, the alerts, the report and the closing
 * sound. The sound stands for a complete run: a refusal, a cancel or a failure leaves it out.
 */
#include "MessageFixture.h"

#include "viewers/FolderExport.h"
#include "viewers/ViewerExportJob.h"

#include "ViewerServices.h"

#include "support/HangBound.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <pthread.h>

namespace {

// Describes a file whose bytes come from a function instead of a source path, and which asks
// before it replaces anything. The function holds its own copy of `contents`, so it can run on the
// worker after this call has returned.
ExportFile text(const QString& name, const QByteArray& contents)
{
    return {name, [contents] { return contents; }, QString(), ExportFile::WhenExisting::Ask};
}

class ViewerExport : public ::testing::Test, protected ViewerServices {
protected:
    // Runs the request as the program does: on a worker, the questions and
    // the end on the main thread.
    void run(ViewerExportJob::Request request)
    {
        bool finished = false;
        // The callback refers to a local variable, so run() must not return normally before the
        // callback can no longer be called. The waits below see to that.
        request.finished = [&](const ExportReport& r) {
            report = r;
            finished = true;
        };
        job.start(std::move(request));
        // Also stops when no worker is left, so a job that ends without reporting does not keep
        // the test waiting.
        ASSERT_TRUE(dispatcher.runUntil([&] { return finished || workers.running() == 0; }));
        ASSERT_TRUE(workers.waitForAll(testsupport::kHangBound));
        // The worker can be gone while its final call is still queued. Running the queue here
        // delivers the report while `finished` still exists.
        dispatcher.runPending();
    }
    ViewerExportJob::Request request(std::vector<ExportFile> files, bool several = false)
    {
        ViewerExportJob::Request r;
        r.folder = folder;
        r.files = std::move(files);
        r.loadingText = "Copying Text Message, please wait...";
        r.failureTitle = "There was an Error Copying Message";
        r.operation = "copyMessagesDragAndDrop";
        // Selects the form of the replace question: "No,Yes" for a single item, or "No,Yes,Cancel"
        // with "Apply to all" for several.
        r.severalItems = several;
        return r;
    }
    QString read(const QString& name) const
    {
        QFile file(folder + "/" + name);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<none>");
    }
    // Picks out the replace questions by their title, so error alerts in the same list are not
    // counted.
    QStringList questions() const
    {
        QStringList shown;
        for (const auto& alert : presenter.shown)
            if (alert.messageText == "Confirm file replace")
                shown << alert.informativeText + " [" + alert.buttons.join(",") + "|" + alert.checkboxTitle + "]";
        return shown;
    }

    // The export goes straight into the temporary folder, so a file written with
    // temp.write("a.txt", ...) is already in the way.
    QString folder = QString::fromStdString(temp.path());
    ViewerExportJob& job = exports;
    ExportReport report;
};

TEST_F(ViewerExport, AnExistingFileIsReplacedOnlyOnYesAndOnlyAFullRunSounds)
{
    struct Case {
        const char* name;
        int button; // 0 "No", 1 "Yes"
        QString contents;
        int sounds;
    } cases[] = {{"no", 0, "old", 0}, {"yes", 1, "new", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        temp.write("All Messages.txt", "old");
        // Both cases run in the same fixture object, so the alerts, the answers and the count of
        // sounds are set afresh each time.
        presenter.shown.clear();
        presenter.answers = {{c.button, false}};
        window.copyEndedSounds = 0;
        run(request({text("All Messages.txt", "new")}));
        EXPECT_EQ(read("All Messages.txt"), c.contents);
        EXPECT_EQ(window.copyEndedSounds, c.sounds);
        EXPECT_EQ(questions(), QStringList({"A file with the same name 'All Messages.txt' already exists at this "
                                            "location. Would you like to replace it ? [No,Yes|]"}));
        EXPECT_FALSE(window.loadingSheet().shown);
    }
}

TEST_F(ViewerExport, SeveralFilesAskWithApplyToAllAndCancelEndsTheRun)
{
    temp.write("a.txt", "old a");
    temp.write("b.txt", "old b");
    temp.write("c.txt", "old c");
    // "Yes" with "Apply to all" replaces b and c without asking again.
    presenter.answers = {{1, true}};
    run(request({text("a.txt", "A"), text("b.txt", "B"), text("c.txt", "C")}, true));
    EXPECT_EQ(questions().size(), 1);
    EXPECT_TRUE(questions().first().endsWith("[No,Yes,Cancel|Apply to all]"));
    // The one answer covered all three files: each old text has given way to its new letter.
    EXPECT_EQ(read("a.txt") + read("b.txt") + read("c.txt"), "ABC");
    EXPECT_EQ(window.copyEndedSounds, 1);

    // "No" skips one, "Cancel" ends the run: nothing after it is written, no sound.
    presenter.shown.clear();
    presenter.answers = {{0, false}, {2, false}};
    // "No" applies to a.txt and "Cancel" comes at b.txt. The new file d.txt would need no
    // question, so its absence shows that the run really ended.
    run(request({text("a.txt", "1"), text("b.txt", "2"), text("c.txt", "3"), text("d.txt", "4")}, true));
    EXPECT_EQ(read("a.txt") + read("b.txt") + read("c.txt"), "ABC");
    EXPECT_FALSE(QFileInfo::exists(folder + "/d.txt"));
    EXPECT_TRUE(report.stopped);
    EXPECT_EQ(window.copyEndedSounds, 1);
}

TEST_F(ViewerExport, APictureWhoseNameIsInTheExportIsWrittenOnce)
{
    const std::string first = temp.write("one/IMG_0245.JPG", "first");
    const std::string second = temp.write("two/IMG_0245.JPG", "second");
    const std::string third = temp.write("three/old.jpg", "newer");
    temp.write("old.jpg", "older");
    // The target takes the source's file name. Keep means that an existing file of that name stays
    // and no question is asked.
    const auto picture = [](const std::string& path) {
        return ExportFile{QFileInfo(QString::fromStdString(path)).fileName(),
                          {},
                          QString::fromStdString(path),
                          ExportFile::WhenExisting::Keep};
    };
    // A group message's picture comes once per message that carries it.
    run(request({text("Messages - Bob.txt", "text"), picture(first), picture(first), picture(second), picture(third)}));
    // The first picture of a name wins. "second" comes from another folder but has the same name,
    // so it is left out.
    EXPECT_EQ(read("IMG_0245.JPG"), "first");
    EXPECT_EQ(QDir(folder).entryList({"*.JPG", "*.jpg", "*.txt"}, QDir::Files),
              QStringList({"IMG_0245.JPG", "Messages - Bob.txt", "old.jpg"}));
    // Keep also protects a file that was in the folder before the export, even though the offered
    // one differs.
    EXPECT_EQ(read("old.jpg"), "older");
    EXPECT_TRUE(questions().isEmpty());
    // Pictures skipped under Keep do not count against the run, so it still ends with the sound.
    EXPECT_EQ(window.copyEndedSounds, 1);
}

TEST_F(ViewerExport, NoToReplacingTheTextStillCopiesThePicturesWithoutSound)
{
    const std::string picture = temp.write("pics/IMG_0001.JPG", "picture");
    temp.write("Messages - Bob.txt", "old");
    presenter.answers = {{0, false}}; // "No"
    run(request({text("Messages - Bob.txt", "new"),
                 {"IMG_0001.JPG", {}, QString::fromStdString(picture), ExportFile::WhenExisting::Keep}}));
    EXPECT_EQ(questions().size(), 1);
    EXPECT_EQ(read("Messages - Bob.txt"), "old");
    EXPECT_EQ(read("IMG_0001.JPG"), "picture");
    // Declining one file is not a cancel: the rest is still written, and only the sound is
    // withheld.
    EXPECT_FALSE(report.stopped);
    EXPECT_EQ(window.copyEndedSounds, 0);
}

TEST_F(ViewerExport, WhatCannotBeWrittenIsListedInOneAlertWithoutSound)
{
    const std::string picture = temp.write("pics/a.jpg", "a");
    // The missing picture stands between two good files, so the checks below show that a failure
    // does not end the run.
    run(request({text("All Messages.txt", "text"),
                 {"gone.jpg", {}, QString::fromStdString(temp.file("pics/gone.jpg")), ExportFile::WhenExisting::Keep},
                 {"a.jpg", {}, QString::fromStdString(picture), ExportFile::WhenExisting::Keep}}));
    EXPECT_EQ(read("All Messages.txt"), "text");
    EXPECT_EQ(read("a.jpg"), "a");
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].messageText, "There was an Error Copying Message");
    EXPECT_TRUE(presenter.shown[0].informativeText.contains("gone.jpg: "))
        << presenter.shown[0].informativeText.toStdString();
    EXPECT_EQ(window.copyEndedSounds, 0);

    // A folder that is not there: the text fails too.
    presenter.shown.clear();
    auto r = request({text("All Messages.txt", "new")});
    // The path is named but never created, so opening the target file fails.
    r.folder = QString::fromStdString(temp.file("missing"));
    run(std::move(r));
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_TRUE(presenter.shown[0].informativeText.contains("All Messages.txt: "));
    EXPECT_EQ(report.failed.size(), 1);
}

// The export's worker goes by the writer's name (in debuggers and sanitizer reports).
TEST_F(ViewerExport, TheWorkerIsNamedAfterTheWriter)
{
    std::string workerName;
    // The contents function is called on the worker, which makes it a place to read that thread's
    // name.
    const auto namingContents = [&workerName] {
        char name[16] = {};
        ::pthread_getname_np(::pthread_self(), name, sizeof name);
        workerName = name;
        return QByteArray("text");
    };
    run(request({{"All Messages.txt", namingContents, QString(), ExportFile::WhenExisting::Ask}}));
    EXPECT_EQ(read("All Messages.txt"), "text");
    // A thread name holds 16 bytes including the closing null, so "copyMessagesDragAndDrop" is cut
    // to its first 15 characters. run() has waited for the worker, so the string can be read here.
    EXPECT_EQ(workerName, "copyMessagesDra");
}

TEST_F(ViewerExport, AnEmptyCollectionWritesNothingAndShowsNothing)
{
    // Started directly and not through run(), so the next checks see the state before the
    // dispatcher has run: no worker and no loading sheet, not even briefly.
    job.start(request({}));
    EXPECT_EQ(workers.running(), 0);
    EXPECT_FALSE(window.loadingSheet().shown);
    dispatcher.runPending();
    EXPECT_TRUE(presenter.shown.empty());
    EXPECT_EQ(window.copyEndedSounds, 0);
}

} // namespace
