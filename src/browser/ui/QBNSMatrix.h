#pragma once

#include <QListView>

class QBNSBrowser;

// One column of the column browser: the rows of one folder. A right click
// selects the row under the pointer first, unless it belongs to a selection
// of several rows in the last column.
class QBNSMatrix : public QListView {
    Q_OBJECT
public:
    QBNSMatrix(QBNSBrowser& browser, int column, QWidget* parent = nullptr);

    int column() const { return m_column; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QBNSBrowser& m_browser;
    int m_column;
};
