#include "ScrollFunctions.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QTableView>

namespace SRVD {

void scrollToBottom(QAbstractScrollArea* scrollView)
{
    if (!scrollView)
        return;
    QScrollBar* vertical = scrollView->verticalScrollBar();
    vertical->setValue(vertical->maximum());
}

void scrollToBottom(QTableView* tableView)
{
    scrollToBottom(static_cast<QAbstractScrollArea*>(tableView));
}

} // namespace SRVD
