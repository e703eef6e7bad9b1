/*
 * Provides the row-based table the viewers share and turns mouse gestures into requests to its
 * owner. A double-click becomes a signal carrying the row, and a drag becomes a QDrag whose files
 * are produced by the function given to setExportForDrag(). The table writes no files and sorts no
 * rows itself. Until that function is set, dragging does nothing.
 */
#include "PersonalDataTableView.h"

#include "uibase/ui/PromisedFilesDragData.h"

#include "uibase/ui/NamedImages.h"

#include <QDrag>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {
constexpr int kDragImageSize = 64;
constexpr int kBadgeSize = 26;
} // namespace

PersonalDataTableView::PersonalDataTableView(QString dragImage, QWidget* parent)
    : QTableView(parent), m_dragImage(std::move(dragImage))
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::CopyAction);
    // Qt's own sorting stays off so that the owner can sort its records; the clickable header
    // below still reports which column was hit.
    setSortingEnabled(false);
    verticalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSortIndicatorShown(true);
    setShowGrid(false);
    setWordWrap(true);
}

void PersonalDataTableView::setExportForDrag(ExportForDrag exportForDrag, RunUntil runUntil)
{
    m_exportForDrag = std::move(exportForDrag);
    m_runUntil = std::move(runUntil);
}

QList<int> PersonalDataTableView::selectedRowNumbers() const
{
    QList<int> rows;
    // There is no selection model until a model has been set.
    if (!selectionModel())
        return rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows << index.row();
    // selectedRows() promises no particular order, and callers rely on ascending numbers, for
    // instance to take the last as the highest.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Shrinks the digits as the number grows so they fit the fixed badge: 9 gives 12 points, 10 gives
// 11, 100 gives 10, and 1000 or more gives 8.
int PersonalDataTableView::badgeFontSize(long long count)
{
    if (count < 10)
        return 12;
    if (count < 100)
        return 11;
    if (count < 1000)
        return 10;
    return 8;
}

QPixmap PersonalDataTableView::dragImage(const QString& imageName, int count)
{
    QPixmap image = NamedImages::image(imageName).pixmap(kDragImageSize, kDragImageSize);
    if (count == 1)
        return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Measured from the real width, since an icon may deliver a smaller pixmap than requested. At
    // 64 wide the badge spans 34 to 60, leaving 4 pixels free at the right and the top.
    const QRectF badge(image.width() - 30, 4, kBadgeSize, kBadgeSize);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(214, 40, 40));
    painter.drawEllipse(badge);
    QFont font(QStringLiteral("Helvetica"));
    font.setBold(true);
    font.setPointSize(badgeFontSize(count));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, QString::number(count));
    return image;
}

void PersonalDataTableView::startDrag(Qt::DropActions)
{
    const QList<int> rows = selectedRowNumbers();
    if (rows.isEmpty() || !m_exportForDrag)
        return;
    auto* drag = new QDrag(this);
    // The row numbers and the export function are copied into the mime data, so the drag keeps the
    // rows it started with. The export runs when the mime data calls for it, not here.
    drag->setMimeData(
        new PromisedFilesDragData([exportForDrag = m_exportForDrag, rows](
                                      std::function<void(QStringList)> done) { exportForDrag(rows, std::move(done)); },
                                  m_runUntil));
    drag->setPixmap(dragImage(m_dragImage, static_cast<int>(rows.size())));
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

void PersonalDataTableView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The base class goes first, so its own handling of the click is done before listeners are
    // told to open anything.
    QTableView::mouseDoubleClickEvent(event);
    // A double-click outside every row does nothing.
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid())
        Q_EMIT rowDoubleClicked(index.row());
}
