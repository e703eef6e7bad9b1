// The windows of the file actions: Get Info and the open panel.
#include "shell/ui/QBNSWindowController.h"
#include "shell/ui/QBOpenPanel.h"

#include "platform/Workers.h"
#include "support/ManualDispatcher.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QFileSystemModel>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>

#include <future>

namespace {

QString fieldText(const QWidget& window, const char* name)
{
    const auto* field = window.findChild<QLabel*>(QString::fromLatin1(name));
    return field ? field->text() : QStringLiteral("<no field>");
}

class GetInfoWindow : public ::testing::Test {
protected:
    ~GetInfoWindow() override
    {
        answer.set_value(); // a size still asked for ends now
        EXPECT_TRUE(workers.waitForAll(testsupport::kHangBound));
    }

    // The window's size comes when the test lets it.
    QBNSWindowController* open()
    {
        InfoWindowPresenter::Info info{"Folder",      "Trip", "/DCIM/Trip", "01/02/13 09:00:00", "03/04/13 10:11:12",
                                       "Folder32X32", ""};
        auto* window = new QBNSWindowController(
            info,
            [released = answer.get_future().share()](const QString& path) {
                released.wait();
                return QStringLiteral("%1: 12 KB").arg(path);
            },
            workers, dispatcher, nullptr);
        window->windowDidLoad();
        window->show();
        return window;
    }

    testsupport::ManualDispatcher dispatcher;
    platform::Workers workers;
    std::promise<void> answer;
};

TEST_F(GetInfoWindow, TheSizeReadsCalculatingUntilTheWorkerAnswers)
{
    QPointer<QBNSWindowController> window = open();
    EXPECT_EQ(fieldText(*window, "fileKindTextField"), QStringLiteral("Folder"));
    EXPECT_EQ(fieldText(*window, "fileNameTextField"), QStringLiteral("Trip"));
    EXPECT_EQ(fieldText(*window, "filePathTextField"), QStringLiteral("/DCIM/Trip"));
    EXPECT_EQ(fieldText(*window, "creationDateTextField"), QStringLiteral("01/02/13 09:00:00"));
    EXPECT_EQ(fieldText(*window, "modificationDateTextField"), QStringLiteral("03/04/13 10:11:12"));
    EXPECT_FALSE(window->findChild<QLabel*>(QStringLiteral("fileIconImage"))->pixmap().isNull());
    EXPECT_EQ(fieldText(*window, "fileSizeTextField"), QStringLiteral("Calculating..."));

    answer.set_value();
    answer = std::promise<void>();
    ASSERT_TRUE(workers.waitForAll(testsupport::kHangBound));
    EXPECT_EQ(fieldText(*window, "fileSizeTextField"), QStringLiteral("Calculating..."));
    dispatcher.runPending();
    EXPECT_EQ(fieldText(*window, "fileSizeTextField"), QStringLiteral("/DCIM/Trip: 12 KB"));

    // Closing the window frees it.
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

TEST_F(GetInfoWindow, ASizeArrivingAfterTheWindowClosedFindsNothingToFill)
{
    QPointer<QBNSWindowController> window = open();
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(window.isNull());
    answer.set_value();
    answer = std::promise<void>();
    ASSERT_TRUE(workers.waitForAll(testsupport::kHangBound));
    EXPECT_EQ(dispatcher.runPending(), 1);
}

class OpenPanel : public ::testing::Test {
protected:
    OpenPanel()
    {
        temp.write("Home/a.txt", "a");
        temp.write("Home/Trip/b.txt", "b");
        temp.write("Home/Notes/c.txt", "c");
    }

    // Selects rows of the panel's listing as the user would, once it is listed.
    void selectInListing(QBOpenPanel& panel, const QStringList& names)
    {
        auto* model = panel.findChild<QFileSystemModel*>();
        ASSERT_NE(model, nullptr);
        const QString folder = QString::fromStdString(temp.file("Home"));
        if (model->rowCount(model->index(folder)) < 3) {
            QSignalSpy listed(model, &QFileSystemModel::directoryLoaded);
            ASSERT_TRUE(listed.wait(20000));
        }
        auto* view = panel.findChild<QAbstractItemView*>(QStringLiteral("listView"));
        ASSERT_NE(view, nullptr);
        view->selectionModel()->clearSelection();
        for (const QString& name : names)
            view->selectionModel()->select(model->index(folder + QLatin1Char('/') + name),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    testsupport::TempDir temp;
};

TEST_F(OpenPanel, AnUploadTakesFilesAndFoldersTogether)
{
    OpenPanelPresenter::Request request{
        "Copy To Device", "Copy To Device", "Save", true, true, true, true, QString::fromStdString(temp.file("Home"))};
    QBOpenPanel panel(request, nullptr);
    QSignalSpy finished(&panel, &QDialog::finished);
    panel.open();
    EXPECT_EQ(panel.windowTitle(), QStringLiteral("Copy To Device"));
    EXPECT_EQ(panel.labelText(QFileDialog::Accept), QStringLiteral("Save"));
    selectInListing(panel, {"Trip", "a.txt"});
    // A selected folder does not turn the button into one that opens it.
    EXPECT_EQ(panel.labelText(QFileDialog::Accept), QStringLiteral("Save"));
    panel.accept();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
    QStringList chosen = panel.chosenPaths();
    chosen.sort();
    EXPECT_EQ(chosen, (QStringList{QString::fromStdString(temp.file("Home/Trip")),
                                   QString::fromStdString(temp.file("Home/a.txt"))}));
}

TEST_F(OpenPanel, ADownloadTakesOneFolder)
{
    OpenPanelPresenter::Request request{"Copy To Folder",
                                        "Copy To Folder",
                                        "Save",
                                        false,
                                        true,
                                        false,
                                        true,
                                        QString::fromStdString(temp.file("Home"))};
    QBOpenPanel panel(request, nullptr);
    EXPECT_EQ(panel.fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(panel.testOption(QFileDialog::ShowDirsOnly));
    EXPECT_FALSE(panel.testOption(QFileDialog::ReadOnly));
    panel.open();
    selectInListing(panel, {"Notes"});
    panel.accept();
    EXPECT_EQ(panel.result(), int(QDialog::Accepted));
    EXPECT_EQ(panel.chosenPaths(), QStringList{QString::fromStdString(temp.file("Home/Notes"))});
}

} // namespace
