#include "MessageFixture.h"

#include "platform/ExportFileNames.h"
#include "viewers/MessageBubbleLayout.h"
#include "viewers/MessageText.h"
#include "viewers/QBSmsTableViewDataSource.h"
#include "viewers/RecordDateText.h"
#include "viewers/ui/MessageBubbleDelegate.h"
#include "viewers/ui/PersonalDataTableView.h"

#include "support/QtPrinters.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

using SmsTable = QBSmsTableViewDataSource::Table;

TEST(ExportFileNames, NamesFromDeviceDataAreSafeEntriesOfOneFolder)
{
    const QString longStem = QString(200, QChar(u'é')); // 400 bytes of UTF-8
    struct Case {
        QString name;
        QString safe;
    } cases[] = {
        {"Messages - Ann.txt", "Messages - Ann.txt"},
        {"Message - A/B: C.txt", "Message - A-B- C.txt"},
        {QStringLiteral("Zero") + QChar(u'\0') + QStringLiteral(".txt"), "Zero.txt"},
        {"", "_"},
        {".", "_"},
        {"..", "_"},
        {"../../etc/passwd", "_.-..-etc-passwd"},
        {longStem + ".txt", QString(125, QChar(u'é')) + ".txt"},
    };
    for (const Case& c : cases) {
        const QString safe = ExportFileNames::safeFileName(c.name);
        EXPECT_EQ(safe, c.safe) << c.name.toStdString();
        EXPECT_LE(safe.toUtf8().size(), ExportFileNames::kMaxNameBytes);
    }
}

TEST(ExportFileNames, ARunNeverGivesOutANameTwice)
{
    ExportFileNames names;
    EXPECT_EQ(names.uniqueName("photo.jpg"), "photo.jpg");
    EXPECT_EQ(names.uniqueName("photo.jpg"), "photo (2).jpg");
    EXPECT_EQ(names.uniqueName("a/b.jpg"), "a-b.jpg");
    EXPECT_EQ(names.uniqueName("a/b.jpg"), "a-b (2).jpg");
    EXPECT_EQ(names.uniqueName("photo.jpg"), "photo (3).jpg");
    // A name at the limit still gets its number within the limit.
    const QString full = QString(251, QLatin1Char('x')) + ".txt";
    names.uniqueName(full);
    const QString second = names.uniqueName(full);
    EXPECT_TRUE(second.endsWith(" (2).txt"));
    EXPECT_EQ(second.toUtf8().size(), ExportFileNames::kMaxNameBytes);
}

TEST(ExportFileNames, OpeningAgainTakesTheNextFreeNumberedName)
{
    testsupport::TempDir temp;
    const QString folder = QString::fromStdString(temp.path());
    const QString first = ExportFileNames::freePath(folder, "Text Message.txt");
    EXPECT_EQ(first, folder + "/Text Message.txt");
    temp.write("Text Message.txt", "old");
    EXPECT_EQ(ExportFileNames::freePath(folder, "Text Message.txt"), folder + "/Text Message-1.txt");
    temp.write("Text Message-1.txt", "old");
    EXPECT_EQ(ExportFileNames::freePath(folder, "Text Message.txt"), folder + "/Text Message-2.txt");
}

class MessagesLogic : public ::testing::Test {
protected:
    MessagesLogic()
    {
        bob1 = fixture.add({"Bob", "See you at six", 1365172200, true});
        ann = fixture.add({"Ann", "Ça va? Très bien", 1365172300, false, true});
        bob2 = fixture.add({"Bob", "Bring the map", 1365172400, false});
        zoe = fixture.add({"Zoë", "", 1365172500, true, false, "/nowhere/pic.jpg"});
        source.setRecords(fixture.all, fixture.conversationList());
    }
    QStringList displayedTexts() const
    {
        QStringList texts;
        for (const auto& message : source.selection().displayed())
            texts << message->messageText();
        return texts;
    }
    int rowOf(const QString& name) const
    {
        for (int row = 0; row < source.selection().correspondentRowCount(); ++row)
            if (source.selection().correspondentName(row) == name)
                return row;
        return -1;
    }

    MessageFixture fixture;
    QBSmsTableViewDataSource source;
    std::shared_ptr<const QBSms> bob1, ann, bob2, zoe;
};

TEST_F(MessagesLogic, ConversationsSelectSearchAndReload)
{
    auto& selection = source.selection();
    EXPECT_EQ(selection.correspondentRowCount(), 4);
    EXPECT_EQ(source.theContactSender(), "All");
    EXPECT_EQ(selection.displayed().size(), 4u);

    selection.selectCorrespondentRow(rowOf("Bob"));
    EXPECT_EQ(source.theContactSender(), "Bob");
    EXPECT_EQ(displayedTexts(), QStringList({"See you at six", "Bring the map"}));

    // Two characters filter the conversation by text or correspondent, whatever case and accents.
    selection.search("MAP");
    EXPECT_EQ(displayedTexts(), QStringList({"Bring the map"}));
    selection.search("m");
    EXPECT_EQ(displayedTexts(), QStringList({"See you at six", "Bring the map"}));

    selection.selectCorrespondentRow(0);
    selection.search("tres");
    EXPECT_EQ(displayedTexts(), QStringList({QStringLiteral("Ça va? Très bien")}));
    selection.search("zoe");
    EXPECT_EQ(selection.displayed(), QBSmsTableViewDataSource::Messages({zoe}));

    // No selection shows nothing; a reload shows "All" again.
    selection.selectCorrespondentRow(std::nullopt);
    EXPECT_TRUE(selection.displayed().empty());
    EXPECT_FALSE(source.theContactSender());
    selection.selectCorrespondentRow(rowOf("Ann"));
    source.setRecords(fixture.all, fixture.conversationList());
    EXPECT_EQ(source.theContactSender(), "All");
    EXPECT_EQ(selection.displayed().size(), 4u);

    source.setRecords({}, {});
    EXPECT_EQ(selection.correspondentRowCount(), 0);
}

TEST_F(MessagesLogic, SortingKeepsTheChosenConversationAndTheMessageOrder)
{
    auto& selection = source.selection();
    selection.selectCorrespondentRow(rowOf("Bob"));
    selection.sortGroups(
        [](const QBSmsContact& a, const QBSmsContact& b) { return a.fromContact() > b.fromContact(); });
    EXPECT_EQ(selection.correspondentName(1), QStringLiteral("Zoë"));
    EXPECT_EQ(selection.selectedCorrespondentRow(), rowOf("Bob"));
    EXPECT_EQ(source.theContactSender(), "Bob");

    selection.sortRecords([](const QBSms& a, const QBSms& b) { return b.theDate() < a.theDate(); });
    EXPECT_EQ(displayedTexts(), QStringList({"Bring the map", "See you at six"}));
    // The sort stays through a search.
    selection.search("ee");
    selection.search("");
    EXPECT_EQ(displayedTexts(), QStringList({"Bring the map", "See you at six"}));
}

TEST_F(MessagesLogic, FileNamesFollowWhatWasCollected)
{
    auto& selection = source.selection();
    const auto name = [this](SmsTable table, QList<int> rows) {
        return QBSmsTableViewDataSource::getSaveMessageName(source.addToDraggedObjectsFromTableView(table, rows));
    };
    EXPECT_EQ(name(SmsTable::Messages, {0, 1, 2, 3}), "All Messages.txt");
    EXPECT_EQ(name(SmsTable::Conversations, {0}), "All messages.txt");
    EXPECT_EQ(name(SmsTable::Messages, {1}), "Message - Ann.txt");
    EXPECT_EQ(name(SmsTable::Messages, {2, 0}), "Messages - Bob.txt");
    EXPECT_EQ(name(SmsTable::Messages, {0, 1}), "Messages - Bob and others.txt");
    EXPECT_EQ(name(SmsTable::Messages, {7}), "");

    selection.selectCorrespondentRow(rowOf("Ann"));
    EXPECT_EQ(name(SmsTable::Conversations, {}), "Message - Ann.txt");
    selection.selectCorrespondentRow(rowOf("Bob"));
    EXPECT_EQ(name(SmsTable::Conversations, {}), "Messages - Bob.txt");
    // The conversations table collects what is displayed, whatever the rows.
    EXPECT_EQ(source.addToDraggedObjectsFromTableView(SmsTable::Conversations, {3}).messages,
              QBSmsTableViewDataSource::Messages({bob1, bob2}));
}

TEST_F(MessagesLogic, ExportTextKeepsEveryMessageAndItsFiles)
{
    // Bytes that are not UTF-8 do not lose the message.
    const auto broken = fixture.add({"Bob", "caf\xe9 ok", 1365172600, true});
    source.setRecords(fixture.all, fixture.conversationList());
    const auto collected = source.addToDraggedObjectsFromTableView(SmsTable::Messages, {4, 0, 3});
    const QString text = QString::fromUtf8(QBSmsTableViewDataSource::getTextToBeSaved(collected));
    const QString separator = "\r\n\r\n-----\r\n\r\n";
    EXPECT_EQ(text.count(separator), 3) << text.toStdString();
    EXPECT_TRUE(text.startsWith("Received on ")) << text.toStdString();
    EXPECT_TRUE(text.contains("See you at six" + separator));
    EXPECT_TRUE(text.contains(QStringLiteral("caf\uFFFD ok")));

    const std::vector<ExportFile> files = QBSmsTableViewDataSource::exportFiles(collected);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[1].sourcePath, "/nowhere/pic.jpg");
    EXPECT_EQ(files[1].whenExisting, ExportFile::WhenExisting::Keep);
    // From the conversations table: the text alone; nothing collected: no file at all.
    EXPECT_EQ(
        QBSmsTableViewDataSource::exportFiles(source.addToDraggedObjectsFromTableView(SmsTable::Conversations, {}))
            .size(),
        1u);
    EXPECT_TRUE(
        QBSmsTableViewDataSource::exportFiles(source.addToDraggedObjectsFromTableView(SmsTable::Messages, {})).empty());
}

TEST_F(MessagesLogic, RowHeightsFollowTheTextAndThePicture)
{
    fixture.add({"Ann", "three\nline\ntext", 1365172700, true, false, "/p/tall.png"});
    source.setRecords(fixture.all, fixture.conversationList());
    int measured = 0;
    std::optional<int> picture; // still being read
    QBSmsTableViewDataSource::Measures measures{[&measured](const QString& text, int width) {
                                                    ++measured;
                                                    EXPECT_EQ(width, 340);
                                                    return 21.5 * (text.count('\n') + 1);
                                                },
                                                [&measured, &picture](const QString&) {
                                                    ++measured;
                                                    return picture;
                                                }};
    EXPECT_EQ(source.heightOfRow(0, 400, measures), 50); // one line
    // A picture being read counts as none until it is there.
    EXPECT_EQ(source.heightOfRow(3, 400, measures), 10);
    picture = 100;
    EXPECT_EQ(source.heightOfRow(3, 400, measures), 110);
    EXPECT_EQ(source.heightOfRow(4, 400, measures), 65 + 26 + 110); // three lines and a picture
    EXPECT_EQ(source.heightOfRow(9, 400, measures), 25);
    measured = 0;
    EXPECT_EQ(source.heightOfRow(4, 400, measures), 65 + 26 + 110);
    EXPECT_EQ(measured, 0); // texts and pictures are measured once
    source.forgetRowHeights();
    source.heightOfRow(0, 400, measures);
    EXPECT_EQ(measured, 1);
}

TEST_F(MessagesLogic, EveryLineOfATextIsDrawnInsideItsBubbleAndItsRow)
{
    const struct {
        const char* name;
        QString text;
    } texts[] = {
        {"long word", QString("Pneumonoultramicroscopicsilicovolcanoconiosis").repeated(6)},
        {"address", "see https://example.org/" + QString("a1b2c3d4e5/").repeated(30) + "end?x=1"},
        {"many lines", QString("line\n").repeated(40) + "last line"},
        {"emoji", QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x8E\x89 \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD ").repeated(40)},
        {"right to left",
         QString::fromUtf8("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D ").repeated(20)},
        {"mixed directions", QString::fromUtf8("Hello \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 world\n").repeated(5) +
                                 QString::fromUtf8("\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7")},
        {"one character", "k"},
    };
    MessageFixture messages;
    for (const auto& t : texts) {
        messages.add({"Bob", t.text.toStdString(), 1365172200, true, false, ""});
        messages.add({"Bob", t.text.toStdString(), 1365172200, false, false, ""});
    }
    QBSmsTableViewDataSource rows;
    rows.setRecords(messages.all, messages.conversationList());
    rows.selection().selectCorrespondentRow(0);
    const QBSmsTableViewDataSource::Measures measures{&MessageBubbleDelegate::textHeight,
                                                      [](const QString&) { return std::optional<int>(0); }};
    for (const int width : {180, 420}) {
        for (int row = 0; row < static_cast<int>(rows.selection().displayed().size()); ++row) {
            const QBSms& message = *rows.selection().displayed()[row];
            SCOPED_TRACE(texts[row / 2].name +
                         QString(" %1 at %2").arg(message.isReceived() ? "received" : "sent").arg(width).toStdString());
            const QRectF frame(0, 0, width, rows.heightOfRow(row, width, measures));
            const MessageText text(message.messageText(), MessageBubbleDelegate::textFont(), width - 60);
            const MessageBubbleLayout layout = MessageBubbleLayout::make(frame, message.isReceived(), false, true,
                                                                         false, text.size(), {});
            ASSERT_TRUE(layout.bubble && layout.text);
            const auto describe = [](const QRectF& r) {
                return QString("(%1, %2, %3 x %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
            };
            EXPECT_TRUE(frame.contains(*layout.bubble)) << describe(*layout.bubble);
            const QList<QRectF> lines = text.lineRects();
            ASSERT_FALSE(lines.isEmpty());
            for (const QRectF& line : lines) {
                const QRectF drawn = line.translated(layout.text->topLeft());
                EXPECT_TRUE(layout.bubble->contains(drawn)) << describe(drawn) << " in " << describe(*layout.bubble);
            }
        }
    }
}

TEST(MessageBubbleLayout, SixLayoutsByDirectionTextAndPicture)
{
    const QRectF frame(0, 100, 500, 200);
    using L = MessageBubbleLayout;
    const L receivedText = L::make(frame, true, false, true, false, QSizeF(5, 20), {});
    EXPECT_EQ(receivedText.bubble, QRectF(5, 112, 46, 186)); // at least 20 wide for the text
    EXPECT_EQ(receivedText.text, QRectF(20, 118, 20, 20));
    EXPECT_EQ(receivedText.colour, L::Colour::Grey);
    EXPECT_FALSE(receivedText.picture);

    const L receivedBoth = L::make(frame, true, true, true, true, QSizeF(100, 40), QSizeF(80, 60));
    EXPECT_EQ(receivedBoth.bubble, QRectF(5, 112, 126, 116));
    EXPECT_EQ(receivedBoth.picture, QRectF(3, 237, 80, 60));
    EXPECT_EQ(receivedBoth.colour, L::Colour::Grey);

    const L receivedPicture = L::make(frame, true, false, false, true, {}, QSizeF(80, 60));
    EXPECT_FALSE(receivedPicture.bubble);
    EXPECT_TRUE(receivedPicture.pictureFirst);
    // A picture alone sits below its date line, as a sent one does.
    EXPECT_EQ(receivedPicture.picture, QRectF(3, 110, 80, 60));
    EXPECT_EQ(L::make(frame.translated(40, 0), true, false, false, true, {}, QSizeF(80, 60)).picture,
              QRectF(43, 110, 80, 60));

    const L sentText = L::make(frame, false, false, true, false, QSizeF(100, 40), {});
    EXPECT_EQ(sentText.bubble, QRectF(365, 112, 126, 186));
    EXPECT_EQ(sentText.text, QRectF(376, 120, 100, 40));
    EXPECT_EQ(sentText.colour, L::Colour::Green);
    EXPECT_EQ(L::make(frame, false, true, true, false, QSizeF(100, 40), {}).colour, L::Colour::Blue);

    const L sentBoth = L::make(frame, false, true, true, true, QSizeF(100, 40), QSizeF(80, 60));
    EXPECT_EQ(sentBoth.picture, QRectF(413, 237, 80, 60));
    EXPECT_EQ(L::make(frame, false, true, false, true, {}, QSizeF(80, 60)).picture, QRectF(413, 110, 80, 60));

    const L nothing = L::make(frame, false, false, false, false, {}, {});
    EXPECT_TRUE(nothing.empty);
    EXPECT_EQ(receivedText.dateLine, QRectF(0, 98, 500, 200));
}

TEST(MessageBubbleLayout, DateLineNamesTheCorrespondentOnlyUnderAll)
{
    MessageFixture fixture;
    const auto received = fixture.add({"Bob", "hi", 1365172200, true});
    const auto sent = fixture.add({"Bob", "yo", 1365172200, false});
    const auto undated = fixture.add({"Bob", "??", 0, true});
    const QString date = MessageBubbleLayout::dateLineText(*received, false);
    // The bubbles read dates as the tables do.
    EXPECT_EQ(date, RecordDateText::text(received->theDate(), true));
    EXPECT_EQ(MessageBubbleLayout::dateLineText(*received, true), date + " from Bob");
    EXPECT_EQ(MessageBubbleLayout::dateLineText(*sent, true), date + " to Bob");
    EXPECT_EQ(MessageBubbleLayout::dateLineText(*undated, false), "");
    EXPECT_EQ(MessageBubbleLayout::dateLineText(*undated, true), "from Bob");
}

TEST(DragImage, OneRecordShowsThePlainImageOthersACountBadge)
{
    const struct {
        long long count;
        int size;
    } sizes[] = {{0, 12}, {9, 12}, {10, 11}, {99, 11}, {100, 10}, {999, 10}, {1000, 8}};
    for (const auto& c : sizes)
        EXPECT_EQ(PersonalDataTableView::badgeFontSize(c.count), c.size) << c.count;
    const QImage plain = PersonalDataTableView::dragImage("SmsDandD", 1).toImage();
    EXPECT_EQ(PersonalDataTableView::dragImage("SmsDandD", 1).toImage(), plain);
    EXPECT_NE(PersonalDataTableView::dragImage("SmsDandD", 3).toImage(), plain);
}

} // namespace
