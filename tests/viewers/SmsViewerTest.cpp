/*
 * Exercises the text message viewer, which pairs a table of conversations with a table of
 * messages. The fixture supplies three messages in two conversations, one of them with a picture;
 * load() hands them to the viewer, and the tests choose rows in either table. Chosen messages
 * decide what is opened or copied, and with none chosen the conversation takes their place. Files
 * are written on workers, so finish() comes before they are checked, while pictures and layout are
 * awaited with spinUntil().
 */
#include "MessageFixture.h"

#include "viewers/MessageBubbleLayout.h"
#include "viewers/ui/MessageBubbleDelegate.h"
#include "viewers/ui/SmsViewer.h"

#include "ViewerWidgetFixture.h"

#include "support/QtPrinters.h"
#include "support/SpinUntil.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>

#include <cmath>

namespace {

// Builds the messages and the picture before a test starts, but leaves loading to the test, so the
// empty viewer can be checked first. `viewer` is declared last and so is destroyed first, while
// the messages it shows still exist.
class SmsViewerTest : public ::testing::Test, protected ViewerWidgetFixture {
protected:
    SmsViewerTest()
    {
        // The height of 30 returns in the first test: the picture's row must grow to 50 + 30 + 10
        // = 90.
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::red);
        picture = temp.file("pics/IMG_0001.JPG");
        // QImage::save() does not create folders, so the file is first written empty to bring its
        // folder into being. The save then replaces it with PNG data, whatever the name's ending
        // says.
        temp.write("pics/IMG_0001.JPG", "");
        image.save(QString::fromStdString(picture), "PNG");
        fixture.add({"Bob", "See you at six", 1365172200, true});
        fixture.add({"Ann", "Lunch?", 1365172300, false, true});
        fixture.add({"Bob", "Here it is", 1365172400, false, false, picture});
        viewers.setSmsViewer(&viewer);
        viewer.resize(800, 600);
        data.allSmsMessages = fixture.all;
        data.smsContactsArray = fixture.conversationList();
    }
    // Ends the background work while the viewer and its data still exist.
    ~SmsViewerTest() override { finish(); }

    void load() { ViewerWidgetFixture::load(QBView::Sms, data); }
    QStringList conversations() const { return column(*viewer.nameTableView(), 0); }
    int messageRows() const { return viewer.messagesTableView()->model()->rowCount(); }
    void chooseConversation(int row) { viewer.nameTableView()->selectRow(row); }

    MessageFixture fixture;
    PersonalDataCollections data;
    std::string picture;
    SmsViewer viewer{widgetServices()};
};

TEST_F(SmsViewerTest, ALoadShowsAllThenAConversationAndSortingKeepsIt)
{
    EXPECT_EQ(messageRows(), 0);
    load();
    EXPECT_EQ(conversations(), QStringList({"All", "Bob", "Ann"}));
    EXPECT_EQ(messageRows(), 3);
    // The picture is read off the window's thread; its row then makes room for it.
    EXPECT_TRUE(testsupport::spinUntil([this] { return viewer.messagesTableView()->rowHeight(2) == 50 + 30 + 10; }))
        << viewer.messagesTableView()->rowHeight(2);

    search(viewer, "lunch");
    EXPECT_EQ(messageRows(), 1);
    chooseConversation(1);
    // Choosing a conversation drops the search. Otherwise Bob's two messages, neither of which
    // contains "lunch", would stay hidden.
    EXPECT_EQ(window.searchText, "");
    EXPECT_EQ(messageRows(), 2);

    // Sorting the conversations keeps Bob chosen, at his new row.
    viewer.nameTableView()->horizontalHeader()->sectionClicked(0);
    // "All" keeps its place at the top and only the names below it are sorted, so Bob moves from
    // row 1 to row 2.
    EXPECT_EQ(conversations(), QStringList({"All", "Ann", "Bob"}));
    EXPECT_EQ(viewer.nameTableView()->selectedRowNumbers(), QList<int>({2}));
    EXPECT_EQ(messageRows(), 2);

    // A reload shows "All" again; a device that leaves takes the rows away.
    load();
    EXPECT_EQ(viewer.nameTableView()->selectedRowNumbers(), QList<int>({0}));
    EXPECT_EQ(messageRows(), 3);
    viewers.detachDataSources();
    EXPECT_EQ(messageRows(), 0);
}

TEST_F(SmsViewerTest, RowsTakeTheirHeightsAsTheyComeOnScreen)
{
    // These come after the fixture's three messages, which makes 403 rows. Row 3 is the first of
    // the new ones, and row 200 is far from both ends.
    for (int i = 0; i < 400; ++i)
        fixture.add({"Cat", "first line\nsecond line " + std::to_string(i), 1365180000 + i, i % 2 == 0});
    // The constructor filled `data` before these messages were added, so both lists are taken
    // again.
    data.allSmsMessages = fixture.all;
    data.smsContactsArray = fixture.conversationList();
    // The window is shown before loading because heights are worked out for rows that are on
    // screen.
    viewer.show();
    load();
    PersonalDataTableView* table = viewer.messagesTableView();
    // The expected height is the text's height at a width of 600, rounded up to whole pixels, plus
    // the margins.
    const int twoLines = static_cast<int>(
                             std::ceil(MessageBubbleDelegate::textHeight("first line\nsecond line 1", 600))) +
                         MessageBubbleLayout::kTextMargins;
    // Rows not yet measured are 50 high. If two lines needed no more than that, the checks below
    // could not tell a measured row from an unmeasured one.
    ASSERT_GT(twoLines, 50);
    // The list opens at its end, with the heights of the rows shown there.
    EXPECT_EQ(table->rowHeight(messageRows() - 1), twoLines);
    EXPECT_EQ(table->rowHeight(200), 50); // not on screen yet
    table->scrollTo(table->model()->index(200, 0));
    EXPECT_EQ(table->rowHeight(200), twoLines);
    table->scrollToTop();
    // This message has one short line, so it stays at 50 even after it has been on screen.
    EXPECT_EQ(table->rowHeight(0), 50);
    EXPECT_EQ(table->rowHeight(3), twoLines);
    EXPECT_GT(table->rowHeight(2), 50); // the picture
}

TEST_F(SmsViewerTest, ASelectedMessagesDateLineStaysReadableOnTheSelection)
{
    viewer.show();
    load();
    PersonalDataTableView* table = viewer.messagesTableView();
    // Relative luminance as WCAG defines it: each channel is made linear and then weighted, giving
    // 0 for black and 1 for white.
    const auto luminance = [](QRgb rgb) {
        const auto channel = [](int value) {
            const double c = value / 255.0;
            return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
    };
    for (const int row : {0, 1}) { // received, sent
        SCOPED_TRACE(row);
        table->selectRow(row);
        const QRect rect = table->visualRect(table->model()->index(row, 0));
        const QImage shown = table->viewport()->grab().toImage();
        // Above the bubble the row holds only the date line on the selection.
        const QRgb selection = shown.pixel(rect.left() + 1, rect.top() + 11);
        double contrast = 1;
        // Looks for the strongest contrast in the 12-pixel strip. Smoothed letter edges blend into
        // the background, so the best pixel stands for the text colour. Black on white would give
        // 1.05 / 0.05 = 21.
        for (int y = rect.top(); y < rect.top() + 12; ++y)
            for (int x = rect.left(); x < rect.right(); ++x) {
                const double a = luminance(shown.pixel(x, y)) + 0.05, b = luminance(selection) + 0.05;
                contrast = std::max(contrast, std::max(a, b) / std::min(a, b));
            }
        EXPECT_GE(contrast, 3.0);
    }
}

TEST_F(SmsViewerTest, OpenWritesATemporaryTextThenOpensItAndThePicture)
{
    load();
    viewer.messagesTableView()->selectRow(2);
    viewer.openRecords();
    finish();
    ASSERT_EQ(workspace.opened.size(), 2);
    EXPECT_TRUE(workspace.opened[0].endsWith("/Text Message.txt"));
    // The picture is opened from where it lies, not from a temporary copy.
    EXPECT_EQ(workspace.opened[1], QString::fromStdString(picture));
    QFile text(workspace.opened[0]);
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    EXPECT_TRUE(text.readAll().contains("Here it is"));

    // Again from the conversations table: a second file beside the first, no picture.
    viewer.messagesTableView()->clearSelection();
    viewer.openRecords();
    finish();
    ASSERT_EQ(workspace.opened.size(), 3);
    // The first text file still exists, so the new one gets a number and the text already opened
    // is left alone.
    EXPECT_TRUE(workspace.opened[2].endsWith("/Text Message-1.txt"));
    EXPECT_TRUE(QFileInfo::exists(workspace.opened[0]));
}

TEST_F(SmsViewerTest, CopyToComputerAsksWhatToCopyThenWritesIntoTheChosenFolder)
{
    load();
    const QString folder = QString::fromStdString(temp.file("out"));
    QDir().mkpath(folder);
    viewer.messagesTableView()->selectRow(2);
    const CopyQuestion question = viewer.copyQuestion();
    EXPECT_EQ(question.kind, CopyQuestion::Kind::SelectedOrDisplayed);
    EXPECT_EQ(question.informativeText, "What would you like to copy?");
    EXPECT_EQ(question.buttons, QStringList({"Cancel", "Only selected messages", "All displayed messages"}));
    EXPECT_EQ(viewer.copyRequestTitle(), "Copy Text Messages");
    ASSERT_TRUE(copyInto(viewer, CopyScope::Selection, folder)); // "Only selected messages"
    finish();
    // The chosen message belongs to Bob, so the text is named after him, and its picture is copied
    // beside it.
    EXPECT_TRUE(QFileInfo::exists(folder + "/Message - Bob.txt"));
    EXPECT_TRUE(QFileInfo::exists(folder + "/IMG_0001.JPG"));

    // "All displayed messages": every shown row, named as all of them.
    ASSERT_TRUE(copyInto(viewer, CopyScope::AllDisplayed, folder));
    finish();
    EXPECT_TRUE(QFileInfo::exists(folder + "/All Messages.txt"));

    // Nothing selected in the messages table: the conversation, without a question.
    viewer.messagesTableView()->clearSelection();
    // Row 2 is Ann in the unsorted list of "All", "Bob" and "Ann".
    chooseConversation(2);
    EXPECT_EQ(viewer.copyQuestion().kind, CopyQuestion::Kind::None);
    ASSERT_TRUE(copyInto(viewer, CopyScope::Selection, folder));
    finish();
    EXPECT_TRUE(QFileInfo::exists(folder + "/Message - Ann.txt"));
}

TEST_F(SmsViewerTest, SelectAllTakesEveryMessageAndCopyPutsTheOpenedTextOnTheClipboard)
{
    // Goes through the EditTarget interface, so the test covers the commands as a caller that
    // knows nothing of messages would use them.
    EditTarget& edit = viewer;
    // Before a load there is nothing to select or copy, so both commands must be off.
    EXPECT_FALSE(edit.canSelectAll() || edit.canCopy());
    load();
    ASSERT_TRUE(edit.canSelectAll());
    edit.selectAll();
    EXPECT_EQ(viewer.messagesTableView()->selectedRowNumbers(), QList<int>({0, 1, 2}));
    ASSERT_TRUE(edit.canCopy());
    edit.copy();
    const QString all = QGuiApplication::clipboard()->text();
    for (const char* text : {"See you at six", "Lunch?", "Here it is"})
        EXPECT_TRUE(all.contains(QLatin1String(text))) << text;

    // No message selected: the conversation shown.
    viewer.messagesTableView()->clearSelection();
    chooseConversation(2);
    ASSERT_TRUE(edit.canCopy());
    edit.copy();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains("Lunch?"));
    // Bob's text was on the clipboard after the first copy, so this also shows that the second
    // copy replaced it.
    EXPECT_FALSE(QGuiApplication::clipboard()->text().contains("See you at six"));
}

} // namespace
