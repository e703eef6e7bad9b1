#pragma once

#include "FolderExport.h"
#include "RecordSelection.h"

#include "personaldata/objects/QBAddressBookContact.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

// The contacts viewer apart from its widgets: the displayed contacts with the
// search and the sort, what a copy, a drag or an opening collects, the vCard
// text and its file name. Main thread; what it collects is a value that a
// worker may keep.
class QBAddressBookTableViewDataSource {
public:
    using Selection = RecordSelection<QBAddressBookContact, NoCorrespondents>;
    using Contacts = Selection::Records;

    // The contacts behind some rows, and how many were loaded in all.
    struct Collected {
        Contacts contacts;
        std::size_t allCount = 0;
    };

    static constexpr const char* kLoadingText = "Copying Contact, please wait...";

    QBAddressBookTableViewDataSource();

    Selection& selection() { return m_selection; }
    const Selection& selection() const { return m_selection; }

    // A load's contacts, in the loader's order.
    void setRecords(Contacts addressBookContactsArray);

    // The displayed contacts of these rows, in row order.
    Collected addToDraggedObjectsFromTableView(const QList<int>& rows) const;
    // Every contact the list shows now, after any search.
    Collected allDisplayed() const;

    // By display name, ignoring case, in the user's language.
    void sortByName(Qt::SortOrder order);

    // The list's picture of a contact: a person or an organisation.
    static QString imageName(const QBAddressBookContact& contact);

    // "Ann.vcf", "Ann and others.vcf", "All Contacts.vcf", "Unknown Contact.vcf";
    // "" when nothing was collected.
    static QString getSaveContactName(const Collected& collected);
    // The collected contacts' cards one after the other; none when no
    // contact gives a card.
    static std::optional<QByteArray> vCardText(const Collected& collected);
    // The one vCard file; none for an empty collection.
    static std::vector<ExportFile> exportFiles(const Collected& collected, ExportFile::WhenExisting whenExisting);

private:
    Selection m_selection;
};
