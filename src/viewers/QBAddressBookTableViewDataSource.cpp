/*
 * Connects the contacts list to a record selection that does the searching, sorting and row
 * lookup. Copies, drags and openings first collect contacts together with the loaded total, and
 * the file name and vCard text are then worked out from that value alone. The text is produced
 * when the export file's function is called, not when the file is listed.
 */
#include "QBAddressBookTableViewDataSource.h"

namespace {
const QString kUnknownContact = QStringLiteral("Unknown Contact");

QBAddressBookTableViewDataSource::Selection::Kind contactsKind()
{
    // Contacts have no correspondents, so the first two functions stay empty and the search looks
    // at the display name alone. `folded` is the search text already prepared for the comparison.
    return {{}, {}, [](const QBAddressBookContact& contact, const QString& folded) {
                return SearchText::contains(contact.displayName(), folded);
            }};
}
} // namespace

QBAddressBookTableViewDataSource::QBAddressBookTableViewDataSource() : m_selection(contactsKind()) {}

void QBAddressBookTableViewDataSource::setRecords(Contacts addressBookContactsArray)
{
    m_selection.setRecords(std::move(addressBookContactsArray), {});
}

QBAddressBookTableViewDataSource::Collected
QBAddressBookTableViewDataSource::addToDraggedObjectsFromTableView(const QList<int>& rows) const
{
    // The total counts the loaded contacts, not those a search leaves, so "All Contacts" is not
    // used for a search result that misses some.
    return {m_selection.displayedAt(rows), m_selection.all().size()};
}

QBAddressBookTableViewDataSource::Collected QBAddressBookTableViewDataSource::allDisplayed() const
{
    return {m_selection.displayed(), m_selection.all().size()};
}

void QBAddressBookTableViewDataSource::sortByName(Qt::SortOrder order)
{
    const bool ascending = order == Qt::AscendingOrder;
    m_selection.sortRecords([ascending](const QBAddressBookContact& a, const QBAddressBookContact& b) {
        const int compared = QString::localeAwareCompare(a.displayName().toCaseFolded(),
                                                         b.displayName().toCaseFolded());
        // Equal names give false in both directions, as a sort's comparison must; negating the
        // ascending result for descending order would break that.
        return ascending ? compared < 0 : compared > 0;
    });
}

QString QBAddressBookTableViewDataSource::imageName(const QBAddressBookContact& contact)
{
    return contact.kind() != 0 ? QStringLiteral("ContactImageCompany") : QStringLiteral("ContactImagePerson");
}

QString QBAddressBookTableViewDataSource::getSaveContactName(const Collected& collected)
{
    const Contacts& contacts = collected.contacts;
    if (contacts.empty())
        return QString();
    QString name;
    // The single contact is tested first, so a load of one contact is named after it and not "All
    // Contacts".
    if (contacts.size() == 1) {
        name = contacts.front()->displayName();
    } else if (contacts.size() != collected.allCount) {
        // The first collected contact gives the name: 2 of 5 contacts starting with Ann become
        // "Ann and others.vcf". If that first name is empty, the result is "Unknown Contact and
        // others.vcf".
        name = contacts.front()->displayName();
        if (name.isEmpty())
            name = kUnknownContact;
        name += QStringLiteral(" and others");
    } else {
        name = QStringLiteral("All Contacts");
    }
    // An empty name can get here only from the single contact, as the other branches fill theirs.
    if (name.isEmpty())
        name = kUnknownContact;
    return name + QStringLiteral(".vcf");
}

std::optional<QByteArray> QBAddressBookTableViewDataSource::vCardText(const Collected& collected)
{
    QByteArray text;
    for (const auto& contact : collected.contacts)
        if (const auto& record = contact->theContactObject()) {
            const std::string card = record->writeVCard();
            // Bytes that are not UTF-8 become replacement characters; the card stays.
            text += QString::fromUtf8(card.data(), static_cast<qsizetype>(card.size())).toUtf8();
        }
    // Contacts without a record or with an empty card add nothing; if that holds for the whole
    // collection, there is no file content to write.
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

std::vector<ExportFile> QBAddressBookTableViewDataSource::exportFiles(const Collected& collected,
                                                                      ExportFile::WhenExisting whenExisting)
{
    if (collected.contacts.empty())
        return {};
    // The function holds its own copy of the collection, so it can run after the caller's is gone
    // or the list has been given a new load.
    return {{getSaveContactName(collected), [collected] { return vCardText(collected); }, QString(), whenExisting}};
}
