#pragma once

#include "OneListViewer.h"
#include "viewers/QBAddressBookTableViewDataSource.h"

class ContactDetailsView;

// The contacts viewer: the list of contacts and, beside it, the chosen
// contact's panel. Opens and copies contacts as one vCard file.
class AddressBookViewer : public OneListViewer {
    Q_OBJECT
public:
    explicit AddressBookViewer(Services services, QWidget* parent = nullptr);

    // A load's contacts; shown once the table is attached.
    void setRecords(QBAddressBookTableViewDataSource::Contacts addressBookContactsArray);

    QBAddressBookTableViewDataSource& dataSource() { return m_dataSource; }
    ContactDetailsView* detailsView() const { return m_details; }

    // QBPersonalDataViewer
    void detachTables() override;
    QString copyRequestTitle() const override { return QStringLiteral("Copy Contacts"); }
    CopyQuestion copyQuestion() const override;

protected:
    QString textToCopy() const override;
    bool sortBy(int column, Qt::SortOrder order) override;
    ViewerExportJob::Request exportRequest(const QList<int>& rows,
                                           ExportFile::WhenExisting whenExisting) const override;
    void chosenRecordsChanged() override;

private:
    QBAddressBookTableViewDataSource m_dataSource;
    ContactDetailsView* m_details;
};
