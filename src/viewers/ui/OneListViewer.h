#pragma once

#include "PersonalDataTableView.h"
#include "PersonalDataViewerWidget.h"
#include "ViewerTableModel.h"
#include "ViewerWidgetServices.h"
#include "viewers/FolderExport.h"
#include "viewers/ViewerExportJob.h"

#include <functional>
#include <vector>

// A personal-data viewer of one list of records (contacts, notes, voice
// memos), with a view of the chosen record beside it where the kind has one.
// The list searches and sorts without losing the chosen records, opens them
// through files written into the program's private temporary folder, copies
// them into a folder and drags them out as those files.
class OneListViewer : public PersonalDataViewerWidget {
    Q_OBJECT
public:
    using Services = ViewerWidgetServices;

    PersonalDataTableView* tableView() const { return m_table; }

    // QBPersonalDataViewer
    void searchForString(const QString& text) override;
    void detachTables() override;
    void attachTables() override;
    // Opens the chosen records; nothing without a chosen row.
    void openRecords() override;
    bool collectForCopy(CopyScope scope) override;
    void writeCollectedToFolder(const QString& folder) override;

protected:
    OneListViewer(Services services, const QString& dragImage, std::vector<ViewerTableModel::Column> columns,
                  QWidget* parent);

    // The view of the chosen record, right of the list.
    void setDetailView(QWidget* view);

    // The records the list shows, searched and sorted; set by the constructor.
    template <class Selection>
    void setSelection(Selection& selection)
    {
        m_recordCount = [&selection] { return static_cast<int>(selection.displayed().size()); };
        m_recordAt = [&selection](int row) -> const void* { return selection.displayed().at(row).get(); };
        m_search = [&selection](const QString& text) { selection.search(text); };
    }
    // Sorts by the column; false when the column does not sort.
    virtual bool sortBy(int column, Qt::SortOrder order) = 0;
    // The run that writes the files of these rows' records, without its folder.
    virtual ViewerExportJob::Request exportRequest(const QList<int>& rows,
                                                   ExportFile::WhenExisting whenExisting) const = 0;
    // The chosen rows changed, or the rows behind them did.
    virtual void chosenRecordsChanged() {}
    // Opens these rows' records: by default all of their files.
    virtual void openRows(const QList<int>& rows);

    // Changes the rows through `change`; the records chosen before stay chosen
    // where they are still shown.
    void reload(const std::function<void()>& change);
    // The request of a copy, kept until the folder is chosen.
    void setCollected(ViewerExportJob::Request request) { m_collected = std::move(request); }

    Services& services() { return m_services; }

private:
    void sortClicked(int column);

    Services m_services;
    std::function<int()> m_recordCount;
    // What a row shows, to find it again after the rows change.
    std::function<const void*(int row)> m_recordAt;
    std::function<void(const QString& text)> m_search;
    PersonalDataTableView* m_table;
    ViewerTableModel* m_model;
    QWidget* m_detail = nullptr;
    ViewerExportJob::Request m_collected;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};
