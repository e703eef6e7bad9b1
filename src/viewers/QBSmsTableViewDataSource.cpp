/*
 * Combines a shared RecordSelection, which holds the loaded records with their search and sort,
 * with the messages viewer's export and row heights. addToDraggedObjectsFromTableView turns rows
 * into a Collected value, and the static functions build the text, file name and picture list from
 * that value alone, so later changes in the viewer don't reach an export. Row heights are cached
 * by message address, and setRecords and clear empty that cache before they replace the records.
 */
#include "QBSmsTableViewDataSource.h"

#include "MessageBubbleLayout.h"

#include <QFileInfo>

#include <cmath>

#include <set>

namespace {
// Follows each exported message, the last one included.
const QString kSeparator = QStringLiteral("\r\n\r\n-----\r\n\r\n");

QBSmsTableViewDataSource::Selection::Kind messagesKind()
{
    // The explicit reference return type matters: a deduced one would return a copy of the vector,
    // and the selection would be left with a dangling reference.
    return {[](const QBSmsContact& conversation) -> const QBSmsTableViewDataSource::Messages& {
                return conversation.theMessagesArray();
            },
            [](const QBSmsContact& conversation) { return conversation.fromContact(); },
            [](const QBSms& message, const QString& folded) {
                // The search text arrives already folded by RecordSelection::search; a hit in
                // either the name or the text is enough.
                return SearchText::contains(message.fromContact(), folded) ||
                       SearchText::contains(message.messageText(), folded);
            }};
}
} // namespace

QBSmsTableViewDataSource::QBSmsTableViewDataSource() : m_selection(messagesKind()) {}

void QBSmsTableViewDataSource::setRecords(Messages allSmsMessages,
                                          std::vector<std::shared_ptr<const QBSmsContact>> smsContactsArray)
{
    // The keys are raw addresses, so a new message allocated where an old one was would otherwise
    // get the old height.
    m_rowHeights.clear();
    m_selection.setRecords(std::move(allSmsMessages), std::move(smsContactsArray));
}

void QBSmsTableViewDataSource::clear()
{
    m_rowHeights.clear();
    m_selection.clear();
}

std::optional<QString> QBSmsTableViewDataSource::theContactSender() const
{
    // Row 0 counts as selected even when no conversations are loaded, but correspondentName then
    // has no "All" to give, so the result is none in that case too.
    if (const std::optional<int> row = m_selection.selectedCorrespondentRow())
        return m_selection.correspondentName(*row);
    return std::nullopt;
}

QBSmsTableViewDataSource::Collected QBSmsTableViewDataSource::addToDraggedObjectsFromTableView(Table table,
                                                                                               QList<int> rows) const
{
    Collected collected;
    collected.table = table;
    // Counts the loaded messages, not the displayed ones; getSaveMessageName compares against it
    // to recognise a full copy.
    collected.allCount = m_selection.all().size();
    const Messages& displayed = m_selection.displayed();
    if (table == Table::Conversations) {
        // An active search narrows this list, while the conversation below stays the same.
        collected.messages = displayed;
        collected.conversation = m_selection.selectedGroup();
        return collected;
    }
    // The rows are a copy, so the caller's list keeps its order.
    std::sort(rows.begin(), rows.end());
    for (const int row : rows)
        if (row >= 0 && row < static_cast<int>(displayed.size()))
            collected.messages.push_back(displayed[row]);
    return collected;
}

QByteArray QBSmsTableViewDataSource::getTextToBeSaved(const Collected& collected)
{
    QString text;
    for (const auto& message : collected.messages) {
        const std::shared_ptr<const iOSMessage>& record = message->theSmsObject();
        if (!record)
            continue;
        const std::string piece = record->getText(true);
        // Skipped before the separator is added, so no separator stands without a text.
        if (piece.empty())
            continue;
        // Bytes that are not UTF-8 become replacement characters; the message stays.
        text += QString::fromUtf8(piece.data(), static_cast<qsizetype>(piece.size())) + kSeparator;
    }
    return text.toUtf8();
}

QString QBSmsTableViewDataSource::getSaveMessageName(const Collected& collected)
{
    const auto& messages = collected.messages;
    if (collected.table == Table::Conversations) {
        if (!collected.conversation)
            return QStringLiteral("All messages.txt");
        const auto& conversation = *collected.conversation;
        // Singular or plural follows the whole conversation, not what a search left: one hit in a
        // conversation of five is still "Messages - ".
        return (conversation.theMessagesArray().size() < 2 ? QStringLiteral("Message - ")
                                                           : QStringLiteral("Messages - ")) +
               conversation.fromContact() + QStringLiteral(".txt");
    }
    if (messages.empty())
        return QString();
    // Tested before the single message case, so the only loaded message gives "All Messages.txt",
    // while one of three gives "Message - Bob.txt".
    if (messages.size() == collected.allCount)
        return QStringLiteral("All Messages.txt");
    const QString name = messages.front()->fromContact();
    if (messages.size() == 1)
        return QStringLiteral("Message - ") + name + QStringLiteral(".txt");
    // Conversations are told apart by address. The name is that of the first message in row order,
    // so rows from Bob, Ann and Bob give "Messages - Bob and others.txt".
    std::set<const QBSmsContact*> conversations;
    for (const auto& message : messages)
        conversations.insert(message->theContactObject().get());
    return QStringLiteral("Messages - ") + name +
           (conversations.size() > 1 ? QStringLiteral(" and others.txt") : QStringLiteral(".txt"));
}

QStringList QBSmsTableViewDataSource::picturePaths(const Collected& collected)
{
    QStringList paths;
    for (const auto& message : collected.messages)
        if (message->hasImage() && !message->fullImagePath().isEmpty())
            paths << message->fullImagePath();
    return paths;
}

std::vector<ExportFile> QBSmsTableViewDataSource::exportFiles(const Collected& collected)
{
    std::vector<ExportFile> files;
    if (collected.messages.empty())
        return files;
    // The text is built only when the function is called; its copy of `collected` shares ownership
    // of the messages, keeping them alive until then.
    files.push_back({getSaveMessageName(collected), [collected] { return getTextToBeSaved(collected); }, QString(),
                     ExportFile::WhenExisting::Ask});
    if (collected.table == Table::Messages)
        for (const QString& picture : picturePaths(collected))
            files.push_back({QFileInfo(picture).fileName(), {}, picture, ExportFile::WhenExisting::Keep});
    return files;
}

int QBSmsTableViewDataSource::heightOfRow(int row, int columnWidth, const Measures& measures)
{
    const Messages& displayed = m_selection.displayed();
    if (row < 0 || row >= static_cast<int>(displayed.size()))
        return kConversationRowHeight;
    const QBSms& message = *displayed[row];
    // The column width isn't part of the key, so a new width takes effect only after
    // forgetRowHeights().
    const auto cached = m_rowHeights.constFind(&message);
    if (cached != m_rowHeights.constEnd())
        return *cached;
    int height = 0;
    if (message.hasText()) {
        // The text is laid out 60 narrower than the column, so a width of 300 measures it in 240.
        // Rounding up keeps a fractional last line from being cut.
        const double text = measures.textHeight(message.messageText(), columnWidth - 60);
        height = std::max(MessageBubbleLayout::kOneLineRowHeight,
                          static_cast<int>(std::ceil(text)) + MessageBubbleLayout::kTextMargins);
    }
    bool known = true;
    if (message.hasImage()) {
        // An unreadable picture reports 0, which is a known height and is cached; only a picture
        // still being read leaves `known` false.
        const std::optional<int> picture = measures.pictureHeight(message.imageBubblePath());
        known = picture.has_value();
        height += picture.value_or(0) + 10;
    }
    if (known)
        m_rowHeights.insert(&message, height);
    return height;
}
