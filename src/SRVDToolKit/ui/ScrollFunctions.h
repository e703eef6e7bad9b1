#pragma once

class QAbstractScrollArea;
class QTableView;

namespace SRVD {

// Scrolls to the end of the content, keeping the horizontal position.
void scrollToBottom(QAbstractScrollArea* scrollView);
// A table scrolls its own area.
void scrollToBottom(QTableView* tableView);

} // namespace SRVD
