/*
 * Keeps the displayed voice memos in a RecordSelection without correspondents and adds the sort by
 * column, the file names and the audio export. Sorting hands the selection a comparison that it
 * stores and applies again after each load or search, and exporting gives each file a function
 * that saves its memo later.
 */
#include "QBVoiceMemoTableViewDataSource.h"

#include "RecordDateText.h"

#include "personaldata/loaders/PersonalDataAudio.h"

namespace {
// The two group functions stay empty because the selection calls them only for an existing group,
// and setRecords loads none.
QBVoiceMemoTableViewDataSource::Selection::Kind memosKind()
{
    // A memo without a label never matches.
    return {{}, {}, [](const QBVoiceMemo& memo, const QString& folded) {
                return !memo.theLabel().isEmpty() && SearchText::contains(memo.theLabel(), folded);
            }};
}
} // namespace

QBVoiceMemoTableViewDataSource::QBVoiceMemoTableViewDataSource() : m_selection(memosKind()) {}

void QBVoiceMemoTableViewDataSource::setRecords(Memos allVoiceMemos)
{
    m_selection.setRecords(std::move(allVoiceMemos), {});
}

QBVoiceMemoTableViewDataSource::Memos
QBVoiceMemoTableViewDataSource::addToDraggedObjectsFromTableView(const QList<int>& rows) const
{
    // displayedAt sorts the rows, drops repeated ones and leaves out those outside the list.
    return m_selection.displayedAt(rows);
}

void QBVoiceMemoTableViewDataSource::sortBy(Column column, Qt::SortOrder order)
{
    const bool ascending = order == Qt::AscendingOrder;
    // Descending swaps the operands instead of negating the result: for two equal values `!(a <
    // b)` would be true both ways, which std::stable_sort does not allow.
    const auto ordered = [ascending](const auto& a, const auto& b) { return ascending ? a < b : b < a; };
    switch (column) {
    case Column::Duration:
        // `ordered` is captured by value because the selection keeps the comparison after this
        // call returns.
        m_selection.sortRecords([ordered](const QBVoiceMemo& a, const QBVoiceMemo& b) {
            return ordered(a.theDuration(), b.theDuration());
        });
        break;
    case Column::Date:
        m_selection.sortRecords(
            [ordered](const QBVoiceMemo& a, const QBVoiceMemo& b) { return ordered(a.theDate(), b.theDate()); });
        break;
    case Column::Label:
        m_selection.sortRecords([ascending](const QBVoiceMemo& a, const QBVoiceMemo& b) {
            // Labels that differ only in case compare equal, and the stable sort then leaves them
            // in the order they had.
            const int compared = QString::localeAwareCompare(a.theLabel().toCaseFolded(), b.theLabel().toCaseFolded());
            return ascending ? compared < 0 : compared > 0;
        });
        break;
    }
}

QString QBVoiceMemoTableViewDataSource::dateText(const QBVoiceMemo& memo)
{
    return RecordDateText::text(memo.theDate(), true);
}

QString QBVoiceMemoTableViewDataSource::getSaveMemoName(const QBVoiceMemo& memo)
{
    QString date = dateText(memo);
    date.replace(QLatin1Char('/'), QLatin1Char(':'));
    const QString extension = QStringLiteral(".m4a");
    if (memo.theLabel().isEmpty())
        return QStringLiteral("%1 - %2%3").arg(QStringLiteral("Voice Memo"), date, extension);
    // One arg call fills in all values, so a label containing "%3" stays as it is.
    return QStringLiteral("%1 - %2 - %3%4").arg(QStringLiteral("Voice Memo"), memo.theLabel(), date, extension);
}

std::vector<ExportFile> QBVoiceMemoTableViewDataSource::exportFiles(const Memos& memos, PersonalDataAudio& audio,
                                                                    ExportFile::WhenExisting whenExisting)
{
    std::vector<ExportFile> files;
    for (const auto& memo : memos) {
        ExportFile file{getSaveMemoName(*memo), {}, QString(), whenExisting};
        // The shared pointer keeps the memo alive until the file is written; `audio` is held by
        // reference and must outlive the export.
        file.write = [&audio, memo](const QString& target, QString& error) {
            return audio.saveMemo(*memo, target, error);
        };
        files.push_back(std::move(file));
    }
    return files;
}
