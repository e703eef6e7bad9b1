#include "AddressBookViewer.h"

#include "ContactDetailsView.h"

#include "uibase/ui/NamedImages.h"

#include <QHeaderView>

namespace {
const QString kNameColumnId = QStringLiteral("NAME");
const QString kNameImageColumn = QStringLiteral("NAMEIMAGE");
} // namespace

AddressBookViewer::AddressBookViewer(Services services, QWidget* parent)
    : OneListViewer(std::move(services), QStringLiteral("vCard"),
                    {{kNameImageColumn, QString(),
                      [this](int row, int role) -> QVariant {
                          if (role != Qt::DecorationRole)
                              return {};
                          return NamedImages::image(QBAddressBookTableViewDataSource::imageName(
                              *m_dataSource.selection().displayed().at(row)));
                      }},
                     {kNameColumnId, QStringLiteral("Name"),
                      [this](int row, int role) -> QVariant {
                          return role == Qt::DisplayRole
                                     ? QVariant(m_dataSource.selection().displayed().at(row)->displayName())
                                     : QVariant();
                      }}},
                    parent),
      m_details(new ContactDetailsView)
{
    setSelection(m_dataSource.selection());
    tableView()->horizontalHeader()->resizeSection(0, 28);
    setDetailView(m_details);
}

void AddressBookViewer::setRecords(QBAddressBookTableViewDataSource::Contacts addressBookContactsArray)
{
    reload([&] { m_dataSource.setRecords(std::move(addressBookContactsArray)); });
}

void AddressBookViewer::detachTables()
{
    m_details->clear();
    OneListViewer::detachTables();
}

bool AddressBookViewer::sortBy(int column, Qt::SortOrder order)
{
    if (column != 1)
        return false;
    m_dataSource.sortByName(order);
    return true;
}

QBPersonalDataViewer::CopyQuestion AddressBookViewer::copyQuestion() const
{
    return {
        CopyQuestion::Kind::SelectedOrDisplayed,
        QStringLiteral("What would you like to copy?"),
        {QStringLiteral("Cancel"), QStringLiteral("Only selected contacts"), QStringLiteral("All displayed contacts")}};
}

ViewerExportJob::Request AddressBookViewer::exportRequest(const QList<int>& rows,
                                                          ExportFile::WhenExisting whenExisting) const
{
    ViewerExportJob::Request request;
    request.files = QBAddressBookTableViewDataSource::exportFiles(m_dataSource.addToDraggedObjectsFromTableView(rows),
                                                                  whenExisting);
    request.loadingText = QString::fromLatin1(QBAddressBookTableViewDataSource::kLoadingText);
    request.failureTitle = QStringLiteral("Copying Contact Error");
    request.operation = QStringLiteral("getContactToBeSavedAndSave");
    request.translationClass = &PersonalDataTableView::staticMetaObject;
    return request;
}

void AddressBookViewer::chosenRecordsChanged()
{
    // Without a chosen contact the panel keeps the one it shows.
    const QList<int> rows = tableView()->selectedRowNumbers();
    const auto& displayed = m_dataSource.selection().displayed();
    if (rows.isEmpty() || rows.last() >= static_cast<int>(displayed.size()) || tableView()->model()->rowCount() == 0)
        return;
    m_details->showContent(ContactPanelContent::forContact(*displayed[rows.last()]));
}

QString AddressBookViewer::textToCopy() const
{
    const auto cards = QBAddressBookTableViewDataSource::vCardText(
        m_dataSource.addToDraggedObjectsFromTableView(tableView()->selectedRowNumbers()));
    return cards ? QString::fromUtf8(*cards) : QString();
}
