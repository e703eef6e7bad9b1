/*
 * Shows conversations beside their messages, both tables reading through models from the one
 * selection inside m_dataSource. A change of records, chosen conversation, search or sort goes to
 * that selection first and then resets the model, since the models hold no rows of their own.
 * Message rows get their real height only while on screen, so reloading, scrolling and loaded
 * pictures all lead to measureRows. Opening, copying and dragging start by collecting messages
 * from the data source and end in a temporary text or an export job. A copy takes two calls:
 * collectForCopy fills m_collected, then writeCollectedToFolder writes it.
 */
#include "SmsViewer.h"

#include "MessageBubbleDelegate.h"
#include "ViewerTableModel.h"

#include "platform/ExportFileNames.h"
#include "platform/Workspace.h"
#include "uibase/MainWindowServices.h"
#include "viewers/PictureCache.h"
#include "viewers/ViewerExportJob.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QScrollBar>

#include <algorithm>

namespace {
const QString kNameColumn = QStringLiteral("NAMECOLUMN");
const QString kMessageColumn = QStringLiteral("MESSAGECOLUMN");
// Restarted by each resize of the message column; the rows are measured again only after this long
// without another one.
constexpr int kResizePauseMs = 1000;
constexpr int kUnmeasuredRowHeight = 50;
// Caps the loop in measureRows, so that rows which keep moving each other cannot hold up the
// window. Rows still unmeasured after that get their turn at the next scroll or range change.
constexpr int kMeasurePasses = 4;
// Message pictures are shown at most this large, and so many bytes of them are kept decoded.
constexpr QSize kPictureBox(320, 320);
// The product is computed as int before it is widened: 67,108,864 fits, but a first factor of 2048
// would overflow.
constexpr qint64 kPictureCacheBytes = 64 * 1024 * 1024;
} // namespace

SmsViewer::SmsViewer(Services services, QWidget* parent)
    : PersonalDataViewerWidget(parent), m_services(std::move(services)),
      m_nameTable(new PersonalDataTableView(QStringLiteral("SmsDandD"))),
      m_messagesTable(new PersonalDataTableView(QStringLiteral("SmsDandD"))),
      m_pictures(new PictureCache(kPictureBox, kPictureCacheBytes, this))
{
    // The lambdas below keep this reference for as long as they exist, so new records must be put
    // into the same data source, as setRecords does, and not into a new one.
    const auto& selection = m_dataSource.selection();
    m_nameModel = new ViewerTableModel([&selection] { return selection.correspondentRowCount(); },
                                       {{kNameColumn, QStringLiteral("Conversations"),
                                         [&selection](int row, int role) -> QVariant {
                                             return role == Qt::DisplayRole
                                                        ? QVariant(selection.correspondentName(row).value_or(QString()))
                                                        : QVariant();
                                         }}},
                                       this);
    m_messagesModel = new ViewerTableModel([&selection] { return static_cast<int>(selection.displayed().size()); },
                                           {{kMessageColumn, QStringLiteral("Messages"),
                                             [&selection](int row, int role) -> QVariant {
                                                 // The row needs no check here:
                                                 // ViewerTableModel::data compares it with the row
                                                 // count, which is the size of this same list.
                                                 return role == Qt::DisplayRole
                                                            ? QVariant(selection.displayed().at(row)->messageText())
                                                            : QVariant();
                                             }}},
                                           this);
    m_nameTable->setModel(m_nameModel);
    m_messagesTable->setModel(m_messagesModel);
    // The messages must be added first, because the first table is the one Select All falls back
    // to when the focus is in the conversations, which allow a single row only.
    addEditTable(m_messagesTable);
    addEditTable(m_nameTable);
    m_nameTable->verticalHeader()->setDefaultSectionSize(QBSmsTableViewDataSource::kConversationRowHeight);
    m_nameTable->setSelectionMode(QAbstractItemView::SingleSelection);
    m_messagesTable->setItemDelegate(new MessageBubbleDelegate(
        [&selection](int row) {
            // A row outside the list gives a null pointer instead of an access past the end.
            const auto& displayed = selection.displayed();
            return row >= 0 && row < static_cast<int>(displayed.size()) ? displayed[row]
                                                                        : std::shared_ptr<const QBSms>();
        },
        [&selection] { return selection.isAllSelected(); }, [this](int row, int) { return rowHeight(row); },
        *m_pictures, m_messagesTable));
    // A picture that has been read gives its row its height.
    connect(m_pictures, &PictureCache::ready, this, [this] {
        // Until a picture is read, rowHeight gets no height for it, so the rows on screen are
        // measured once more. The repaint shows the picture even when no row changes its height.
        measureRows();
        m_messagesTable->viewport()->update();
    });
    // The scroll bar then counts pixels, so its range follows the row heights; counted in rows, it
    // would not change when a row grows.
    m_messagesTable->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Rows take their heights as they come on screen: measuring every message
    // of a long list up front would stall the window. Until then a row has
    // the height of a one-line message.
    m_messagesTable->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_messagesTable->verticalHeader()->setDefaultSectionSize(kUnmeasuredRowHeight);
    // A list shown from its end stays there while its rows take their heights.
    QScrollBar* scrollBar = m_messagesTable->verticalScrollBar();
    // The flag is set before measuring, because measuring can change the range and the handler
    // below reads it. At value 900 of 900 it is true; when the rows then grow the maximum to 1200,
    // that handler moves the list on to 1200.
    connect(scrollBar, &QScrollBar::valueChanged, this, [this, scrollBar](int value) {
        m_atEnd = value == scrollBar->maximum();
        measureRows();
    });
    connect(scrollBar, &QScrollBar::rangeChanged, this, [this, scrollBar](int, int maximum) {
        if (m_atEnd)
            scrollBar->setValue(maximum);
        // Needed even when the value stays the same: a range can change without a scroll, and
        // other rows may then be on screen.
        measureRows();
    });

    placeSideBySide(m_nameTable, m_messagesTable);

    // Must come after setModel, which gives the view a new selection model; a connection made
    // earlier would listen to the old one.
    connect(m_nameTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { conversationChosen(); });
    connect(m_nameTable->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { sortConversations(column); });
    connect(m_messagesTable->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { sortMessages(column); });
    // No row numbers are passed: like selectedForOpening without selected messages, this opens the
    // conversation shown.
    connect(m_nameTable, &PersonalDataTableView::rowDoubleClicked, this,
            [this] { open(m_dataSource.addToDraggedObjectsFromTableView(Table::Conversations, {})); });
    // Opens all the selected messages, not just the one under the mouse.
    connect(m_messagesTable, &PersonalDataTableView::rowDoubleClicked, this, [this] {
        open(m_dataSource.addToDraggedObjectsFromTableView(Table::Messages, m_messagesTable->selectedRowNumbers()));
    });
    // Starting a running timer restarts it, so dragging the column edge measures once at the end:
    // resizes at 0, 400 and 700 ms lead to one measuring at about 1700 ms.
    m_resizePause.setSingleShot(true);
    m_resizePause.setInterval(kResizePauseMs);
    connect(&m_resizePause, &QTimer::timeout, this, [this] {
        // Heights depend on the column width, so the kept ones must go before the rows are
        // measured for the new width.
        m_dataSource.forgetRowHeights();
        measureRows();
    });
    connect(m_messagesTable->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { m_resizePause.start(); });

    // The outer lambda fixes the table, the inner one receives the dragged rows. The collected
    // messages go straight to the export and leave m_collected alone, so a drag does not change
    // what a copy has collected.
    const auto exportForDrag = [this](Table table) {
        return [this, table](const QList<int>& rows, const QString& folder, ViewerWidgetServices::Finished finished) {
            exportCollected(m_dataSource.addToDraggedObjectsFromTableView(table, rows), folder, std::move(finished));
        };
    };
    m_services.setDragExport(*m_nameTable, exportForDrag(Table::Conversations));
    m_services.setDragExport(*m_messagesTable, exportForDrag(Table::Messages));
}

SmsViewer::~SmsViewer() = default;

// The records must be in the data source before the models reset, as a reset makes the views ask
// for rows again. While the models are detached they go on reporting none.
void SmsViewer::setRecords(QBSmsTableViewDataSource::Messages allSmsMessages,
                           std::vector<std::shared_ptr<const QBSmsContact>> smsContactsArray)
{
    m_dataSource.setRecords(std::move(allSmsMessages), std::move(smsContactsArray));
    m_nameModel->reload();
    reloadMessages();
}

void SmsViewer::detachTables()
{
    m_nameModel->setAttached(false);
    m_messagesModel->setAttached(false);
}

void SmsViewer::attachTables()
{
    m_nameModel->setAttached(true);
    m_messagesModel->setAttached(true);
    // After a reload the conversations show "All" again.
    selectConversationRow(m_dataSource.selection().correspondentRowCount() > 0 ? std::optional<int>(0) : std::nullopt);
    // Called by hand, because selectConversationRow keeps the selection signal from arriving;
    // without it the messages would not follow the row just selected.
    conversationChosen();
}

void SmsViewer::selectConversationRow(std::optional<int> row)
{
    // With its signals on, the selection model would run conversationChosen, which clears the
    // message selection and the search text. The view does not hear of the change either, hence
    // the explicit repaint at the end.
    const QSignalBlocker blocker(m_nameTable->selectionModel());
    m_nameTable->clearSelection();
    if (row)
        m_nameTable->selectRow(*row);
    m_nameTable->viewport()->update();
}

void SmsViewer::conversationChosen()
{
    const QList<int> rows = m_nameTable->selectedRowNumbers();
    m_messagesTable->clearSelection();
    m_services.window.setSearchText(QString());
    // No selected row is passed on as nullopt, which is not the same as row 0, the "All" entry.
    // The table allows one selected row, so the first is the only one.
    m_dataSource.selection().selectCorrespondentRow(rows.isEmpty() ? std::nullopt : std::optional<int>(rows.first()));
    reloadMessages();
    scrollMessageTableViewToLastCell();
}

// A reset puts the rows back to the default height, so those on screen are measured right after
// it.
void SmsViewer::reloadMessages()
{
    m_messagesModel->reload();
    measureRows();
}

int SmsViewer::rowHeight(int row)
{
    PictureCache& pictures = *m_pictures;
    // The text is measured for the present column width. A picture not yet available counts as
    // having no height, until PictureCache::ready has the rows measured again.
    return m_dataSource.heightOfRow(
        row, m_messagesTable->columnWidth(0),
        {&MessageBubbleDelegate::textHeight, [&pictures](const QString& path) -> std::optional<int> {
             if (const std::optional<QImage> picture = pictures.picture(path))
                 return picture->height();
             return std::nullopt;
         }});
}

// Sets the heights from the first to the last visible row and repeats until a pass changes
// nothing. For example, a viewport 600 high at the top of the list shows rows 0 to 11 at 50 each;
// if these shrink to 30, they fill only 360, and the second pass goes on to row 16.
void SmsViewer::measureRows()
{
    // Resizing a row can move the scroll bar, whose handlers call this method again; the flag ends
    // such nested calls at once.
    if (m_measuring)
        return;
    m_measuring = true;
    QHeaderView* header = m_messagesTable->verticalHeader();
    const int rows = m_messagesModel->rowCount();
    // The last visible pixel: 599 for a height of 600, and 0 for a viewport without height.
    const int bottom = std::max(m_messagesTable->viewport()->height(), 1) - 1;
    // A measured row moves the ones below it, which may bring others on screen.
    for (int pass = 0; pass < kMeasurePasses && rows > 0; ++pass) {
        const int first = std::max(header->logicalIndexAt(0), 0);
        // The header answers -1 below the last row. Ten rows of 50 end at 500, so pixel 599 hits
        // none and the last row, 9, is taken.
        const int last = header->logicalIndexAt(bottom) < 0 ? rows - 1 : header->logicalIndexAt(bottom);
        bool moved = false;
        for (int row = first; row <= last; ++row) {
            const int height = rowHeight(row);
            if (header->sectionSize(row) != height) {
                header->resizeSection(row, height);
                moved = true;
            }
        }
        if (!moved)
            break;
    }
    m_measuring = false;
}

void SmsViewer::scrollMessageTableViewToLastCell()
{
    // Twice: the rows measured at the end make the list longer.
    m_messagesTable->scrollToBottom();
    // The scroll measures through valueChanged only if the value really changed, so the rows are
    // measured here in either case.
    measureRows();
    m_messagesTable->scrollToBottom();
}

// Unlike choosing a conversation, a search leaves the scroll position to the reset and does not go
// to the end.
void SmsViewer::searchForString(const QString& text)
{
    m_dataSource.selection().search(text);
    reloadMessages();
}

void SmsViewer::sortMessages(int)
{
    // The order starts as descending and is flipped before sorting, so the first click sorts the
    // oldest message to the top.
    m_messagesOrder = m_messagesOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    const bool ascending = m_messagesOrder == Qt::AscendingOrder;
    m_dataSource.selection().sortRecords([ascending](const QBSms& a, const QBSms& b) {
        // Descending swaps the operands and does not negate the result: two equal dates must
        // compare false both ways, as a sort's comparison requires.
        return ascending ? a.theDate() < b.theDate() : b.theDate() < a.theDate();
    });
    m_messagesTable->horizontalHeader()->setSortIndicator(0, m_messagesOrder);
    reloadMessages();
}

void SmsViewer::sortConversations(int)
{
    m_conversationsOrder = m_conversationsOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    auto& selection = m_dataSource.selection();
    selection.sortGroupsByName(m_conversationsOrder == Qt::AscendingOrder);
    m_nameTable->horizontalHeader()->setSortIndicator(0, m_conversationsOrder);
    // The reset drops the table's selection, so the row is selected again afterwards, without
    // signals: the messages shown have not changed and are not reloaded.
    m_nameModel->reload();
    // The chosen conversation stays chosen, wherever the sort put it.
    selectConversationRow(selection.selectedCorrespondentRow());
}

// Open and the clipboard both go through here, so they act on the same messages.
SmsViewer::Collected SmsViewer::selectedForOpening() const
{
    const QList<int> rows = m_messagesTable->selectedRowNumbers();
    return rows.isEmpty() ? m_dataSource.addToDraggedObjectsFromTableView(Table::Conversations, {})
                          : m_dataSource.addToDraggedObjectsFromTableView(Table::Messages, rows);
}

void SmsViewer::openRecords()
{
    open(selectedForOpening());
}

QString SmsViewer::textToCopy() const
{
    const Collected collected = selectedForOpening();
    return collected.messages.empty() ? QString()
                                      : QString::fromUtf8(QBSmsTableViewDataSource::getTextToBeSaved(collected));
}

void SmsViewer::open(const Collected& collected)
{
    if (collected.messages.empty())
        return;
    // Pictures are opened only for messages picked in their own table; opening a whole
    // conversation would otherwise bring up every picture in it.
    const QStringList pictures = collected.table == Table::Messages ? QBSmsTableViewDataSource::picturePaths(collected)
                                                                    : QStringList();
    platform::Workspace& workspace = m_services.workspace;
    const QString name = QString::fromLatin1(QBSmsTableViewDataSource::kTemporaryName);
    // The text is built and the file opened later, so the lambdas hold copies of the collected
    // messages and picture paths; a selection changed meanwhile has no effect on them.
    m_services.openTemporaryText({name, [collected] { return QBSmsTableViewDataSource::getTextToBeSaved(collected); },
                                  QString::fromLatin1(QBSmsTableViewDataSource::kLoadingText),
                                  QStringLiteral("There was an Error Copying Message \"%1\"").arg(name),
                                  QStringLiteral("openSms"),
                                  [&workspace, pictures](const QString& path) {
                                      workspace.openFile(path);
                                      for (const QString& picture : pictures)
                                          workspace.openFile(picture);
                                  }});
}

QBPersonalDataViewer::CopyQuestion SmsViewer::copyQuestion() const
{
    // Without selected messages there is no choice to offer, and collectForCopy falls back to the
    // conversation.
    if (m_messagesTable->selectedRowNumbers().isEmpty())
        return {};
    return {
        CopyQuestion::Kind::SelectedOrDisplayed,
        QStringLiteral("What would you like to copy?"),
        {QStringLiteral("Cancel"), QStringLiteral("Only selected messages"), QStringLiteral("All displayed messages")}};
}

bool SmsViewer::collectForCopy(CopyScope scope)
{
    QList<int> rows = m_messagesTable->selectedRowNumbers();
    if (scope == CopyScope::Selection && rows.isEmpty()) {
        m_collected = m_dataSource.addToDraggedObjectsFromTableView(Table::Conversations,
                                                                    m_nameTable->selectedRowNumbers());
    } else {
        // Any scope but Selection takes the rows now in the table, so a search narrows it: with
        // three messages displayed the rows are 0, 1 and 2.
        if (scope != CopyScope::Selection) {
            rows.clear();
            for (int row = 0; row < m_messagesModel->rowCount(); ++row)
                rows << row;
        }
        m_collected = m_dataSource.addToDraggedObjectsFromTableView(Table::Messages, rows);
    }
    // False tells the caller that there is nothing to write.
    return !m_collected.messages.empty();
}

// Writes what the last collectForCopy left in m_collected, which must therefore come first.
void SmsViewer::writeCollectedToFolder(const QString& folder)
{
    exportCollected(m_collected, folder, {});
}

// Drags and copies both end here; a copy passes an empty `finished`, as it has nothing to do
// afterwards.
void SmsViewer::exportCollected(const Collected& collected, const QString& folder,
                                std::function<void(const ExportReport&)> finished)
{
    ViewerExportJob::Request request;
    request.folder = folder;
    request.files = QBSmsTableViewDataSource::exportFiles(collected);
    request.loadingText = QString::fromLatin1(QBSmsTableViewDataSource::kLoadingText);
    request.failureTitle = QStringLiteral("There was an Error Copying Message \"%1\"")
                               .arg(QDir(folder).filePath(ExportFileNames::safeFileName(
                                   QBSmsTableViewDataSource::getSaveMessageName(collected))));
    request.operation = QStringLiteral("copyMessagesDragAndDrop");
    request.translationClass = &PersonalDataTableView::staticMetaObject;
    request.finished = std::move(finished);
    m_services.exports.start(std::move(request));
}
