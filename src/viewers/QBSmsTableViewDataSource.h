#pragma once

#include "FolderExport.h"
#include "RecordSelection.h"

#include "personaldata/objects/QBSmsContact.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// The messages viewer apart from its widgets: the conversations ("All" and one
// row per conversation), the displayed messages of the chosen one with the
// search and the sort, what a copy, a drag or an opening collects from either
// table, the exported text and its file name, and the bubble rows' heights.
// Main thread; what it collects is a value that a worker may keep.
class QBSmsTableViewDataSource {
public:
    using Selection = RecordSelection<QBSms, QBSmsContact>;
    using Messages = Selection::Records;

    enum class Table { Messages, Conversations };

    // The records behind some rows of one table, and how to name their file.
    struct Collected {
        Table table = Table::Messages;
        Messages messages;
        // Conversations table: the conversation shown, none for "All".
        std::shared_ptr<const QBSmsContact> conversation;
        // How many messages were loaded in all.
        std::size_t allCount = 0;
    };

    // Text measuring of the messages table: the height of a text laid out in
    // the table's font within a width, and a picture's shown height (0 when
    // it cannot be read, none while it is being read).
    struct Measures {
        std::function<double(const QString& text, int width)> textHeight;
        std::function<std::optional<int>(const QString& path)> pictureHeight;
    };

    static constexpr const char* kLoadingText = "Copying Text Message, please wait...";
    static constexpr const char* kTemporaryName = "Text Message.txt";
    static constexpr int kConversationRowHeight = 25;

    QBSmsTableViewDataSource();

    Selection& selection() { return m_selection; }
    const Selection& selection() const { return m_selection; }

    // A load's records: "All" is shown, the row heights are measured anew.
    void setRecords(Messages allSmsMessages, std::vector<std::shared_ptr<const QBSmsContact>> smsContactsArray);
    void clear();

    // "All" or the selected conversation's name; none before the first selection.
    std::optional<QString> theContactSender() const;

    // Messages table: the displayed message of each row, in row order
    // (rows outside the list are left out). Conversations table: every
    // displayed message, whatever the rows.
    Collected addToDraggedObjectsFromTableView(Table table, QList<int> rows) const;

    // The export text: each message's text with its header, then a separator.
    static QByteArray getTextToBeSaved(const Collected& collected);
    // "All Messages.txt", "Message - Bob.txt", "Messages - Bob and others.txt", ...
    static QString getSaveMessageName(const Collected& collected);
    // The text file and, from the messages table, the pictures beside it; none
    // for an empty collection.
    static std::vector<ExportFile> exportFiles(const Collected& collected);
    // The full pictures of the collected messages that have one, in order.
    static QStringList picturePaths(const Collected& collected);

    // Row height of a displayed message in a column `columnWidth` wide,
    // remembered per message until forgetRowHeights(): measuring a text or
    // reading a picture is what makes a long list slow. A picture still being
    // read counts as none, and the height is measured again when asked again.
    int heightOfRow(int row, int columnWidth, const Measures& measures);
    void forgetRowHeights() { m_rowHeights.clear(); }

private:
    Selection m_selection;
    QHash<const QBSms*, int> m_rowHeights;
};
