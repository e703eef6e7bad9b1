#pragma once

#include "PersonalDataTableView.h"
#include "PersonalDataViewerWidget.h"
#include "ViewerTableModel.h"

#include "uibase/MainWindowServices.h"
#include "viewers/ViewerColumn.h"

#include <QHeaderView>

#include <optional>
#include <type_traits>
#include <vector>

// A viewer whose records belong to correspondents: the correspondents on the
// left ("All" first), the records of the chosen one on the right in the
// columns the viewer gives. Choosing a correspondent empties the search field;
// a click on a header sorts by that column, the other way on the next click,
// and the chosen correspondent stays chosen when the correspondents are
// sorted. `DataSource` has the viewer's RecordSelection as selection().
template <class DataSource>
class CorrespondentsViewer : public PersonalDataViewerWidget {
public:
    using Selection = typename DataSource::Selection;
    using Records = typename Selection::Records;
    using Groups = typename Selection::Groups;
    using Record = std::remove_const_t<typename Records::value_type::element_type>;

    DataSource& dataSource() { return m_dataSource; }
    const DataSource& dataSource() const { return m_dataSource; }
    PersonalDataTableView* recordsTableView() const { return m_recordsTable; }
    PersonalDataTableView* nameTableView() const { return m_nameTable; }

    // A load's records; shown once the tables are attached.
    void setRecords(Records all, Groups groups)
    {
        m_dataSource.selection().setRecords(std::move(all), std::move(groups));
        m_nameModel->reload();
        m_recordsModel->reload();
    }

    void searchForString(const QString& text) override
    {
        m_dataSource.selection().search(text);
        m_recordsModel->reload();
    }
    void detachTables() override
    {
        m_nameModel->setAttached(false);
        m_recordsModel->setAttached(false);
    }
    void attachTables() override
    {
        m_nameModel->setAttached(true);
        m_recordsModel->setAttached(true);
        m_recordsTable->resizeColumnsToContents();
        // After a reload the correspondents show "All" again.
        selectCorrespondentRow(m_dataSource.selection().correspondentRowCount() > 0 ? std::optional<int>(0)
                                                                                    : std::nullopt);
        correspondentChosen();
    }

protected:
    CorrespondentsViewer(const QString& dragImage, const QString& correspondentsTitle, MainWindowServices& window,
                         std::vector<ViewerColumn<Record>> columns, QWidget* parent)
        : PersonalDataViewerWidget(parent), m_window(window), m_columns(std::move(columns)),
          m_nameTable(new PersonalDataTableView(dragImage)), m_recordsTable(new PersonalDataTableView(dragImage))
    {
        const Selection& selection = m_dataSource.selection();
        m_nameModel = new ViewerTableModel(
            [&selection] { return selection.correspondentRowCount(); },
            {{QStringLiteral("NAMECOLUMN"), correspondentsTitle,
              [&selection](int row, int role) -> QVariant {
                  return role == Qt::DisplayRole ? QVariant(selection.correspondentName(row).value_or(QString()))
                                                 : QVariant();
              }}},
            this);
        std::vector<ViewerTableModel::Column> modelColumns;
        for (const ViewerColumn<Record>& column : m_columns)
            modelColumns.push_back(
                {column.identifier, column.title, [&selection, data = column.data](int row, int role) {
                     return data(*selection.displayed().at(row), role);
                 }});
        m_recordsModel = new ViewerTableModel([&selection] { return static_cast<int>(selection.displayed().size()); },
                                              std::move(modelColumns), this);
        m_nameTable->setModel(m_nameModel);
        m_recordsTable->setModel(m_recordsModel);
        m_nameTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
        m_recordsTable->setWordWrap(false);
        m_recordsTable->verticalHeader()->setDefaultSectionSize(m_recordsTable->fontMetrics().height() + 8);
        m_recordsTable->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
        addEditTable(m_recordsTable);
        addEditTable(m_nameTable);

        placeSideBySide(m_nameTable, m_recordsTable);

        QObject::connect(m_nameTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                         [this] { correspondentChosen(); });
        QObject::connect(m_nameTable->horizontalHeader(), &QHeaderView::sectionClicked, this,
                         [this] { sortCorrespondents(); });
        QObject::connect(m_recordsTable->horizontalHeader(), &QHeaderView::sectionClicked, this,
                         [this](int column) { sortRecords(column); });
    }

private:
    void selectCorrespondentRow(std::optional<int> row)
    {
        const QSignalBlocker blocker(m_nameTable->selectionModel());
        m_nameTable->clearSelection();
        if (row)
            m_nameTable->selectRow(*row);
        m_nameTable->viewport()->update();
    }

    // The first selected correspondent is the one shown.
    void correspondentChosen()
    {
        const QList<int> rows = m_nameTable->selectedRowNumbers();
        m_recordsTable->clearSelection();
        m_window.setSearchText(QString());
        m_dataSource.selection().selectCorrespondentRow(rows.isEmpty() ? std::nullopt
                                                                       : std::optional<int>(rows.first()));
        m_recordsModel->reload();
    }

    void sortCorrespondents()
    {
        m_correspondentsOrder = m_correspondentsOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        Selection& selection = m_dataSource.selection();
        selection.sortGroupsByName(m_correspondentsOrder == Qt::AscendingOrder);
        m_nameTable->horizontalHeader()->setSortIndicator(0, m_correspondentsOrder);
        const QList<int> selected = m_nameTable->selectedRowNumbers();
        m_nameModel->reload();
        // The chosen correspondent stays chosen, wherever the sort put it;
        // other selected rows are let go.
        selectCorrespondentRow(selected.isEmpty() ? std::nullopt : selection.selectedCorrespondentRow());
    }

    void sortRecords(int column)
    {
        if (column < 0 || column >= static_cast<int>(m_columns.size()) || !m_columns[column].less)
            return;
        m_recordsOrder = column == m_sortColumn && m_recordsOrder == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                                        : Qt::AscendingOrder;
        m_sortColumn = column;
        const bool ascending = m_recordsOrder == Qt::AscendingOrder;
        m_dataSource.selection().sortRecords(
            [less = m_columns[column].less, ascending](const Record& a, const Record& b) {
                return ascending ? less(a, b) : less(b, a);
            });
        m_recordsTable->clearSelection();
        m_recordsTable->horizontalHeader()->setSortIndicator(column, m_recordsOrder);
        m_recordsModel->reload();
    }

    MainWindowServices& m_window;
    std::vector<ViewerColumn<Record>> m_columns;
    DataSource m_dataSource;
    PersonalDataTableView* m_nameTable;
    PersonalDataTableView* m_recordsTable;
    ViewerTableModel* m_nameModel = nullptr;
    ViewerTableModel* m_recordsModel = nullptr;
    int m_sortColumn = -1;
    Qt::SortOrder m_recordsOrder = Qt::DescendingOrder;
    Qt::SortOrder m_correspondentsOrder = Qt::DescendingOrder;
};
