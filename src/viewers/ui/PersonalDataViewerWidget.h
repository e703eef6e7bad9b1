#pragma once

#include "PersonalDataTableView.h"
#include "uibase/EditTarget.h"
#include "viewers/QBPersonalDataViewer.h"

#include <QWidget>

#include <vector>

// The widget of a personal-data viewer. Its tables take part in Edit > Select
// All and Edit > Copy: Select All selects every row of the table that has the
// focus (the records table when that one cannot hold several rows), Copy puts
// the text of what the viewer collects from the selected rows on the clipboard.
class PersonalDataViewerWidget : public QWidget, public QBPersonalDataViewer, public EditTarget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    ~PersonalDataViewerWidget() override;

    // EditTarget
    bool canSelectAll() const override;
    void selectAll() override;
    bool canCopy() const override;
    void copy() override;

Q_SIGNALS:
    // A table's rows or selection changed: what Select All and Copy act on may have too.
    void editStateChanged();

protected:
    // The viewer's tables, records table first.
    void addEditTable(PersonalDataTableView* table);
    // Fills the viewer with the correspondents on the left and the records
    // beside them, which take the room the viewer gains.
    void placeSideBySide(QWidget* correspondents, QWidget* records);
    // The text of what the viewer collects from its selected rows, as its Open
    // would; empty when that is nothing.
    virtual QString textToCopy() const = 0;

private:
    PersonalDataTableView* selectAllTable() const;

    std::vector<PersonalDataTableView*> m_tables;
};
