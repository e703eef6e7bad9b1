#include "QBNSMatrix.h"

#include "QBNSBrowser.h"

#include <QContextMenuEvent>
#include <QMouseEvent>

QBNSMatrix::QBNSMatrix(QBNSBrowser& browser, int column, QWidget* parent)
    : QListView(parent), m_browser(browser), m_column(column)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideMiddle);
    setIconSize(QSize(16, 16));
    setUniformItemSizes(true);
}

void QBNSMatrix::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        m_browser.rightMouseDown(*this, indexAt(event->position().toPoint()));
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}

void QBNSMatrix::contextMenuEvent(QContextMenuEvent* event)
{
    Q_EMIT m_browser.contextMenuRequested(event->globalPos());
    event->accept();
}
