/*
 * Collects voicemails from either table of the viewer and describes the audio files to write for
 * them. Nothing is fetched while the list of files is built: each ExportFile carries a function
 * that saves its voicemail once the export calls it.
 */
#include "QBVoiceMailTableViewDataSource.h"

#include "RecordDateText.h"

#include "personaldata/loaders/PersonalDataAudio.h"

#include <algorithm>

namespace {
QBVoiceMailTableViewDataSource::Selection::Kind voiceMailKind()
{
    return {[](const QBVoiceMailContact& caller) -> const QBVoiceMailTableViewDataSource::VoiceMails& {
                return caller.theVoiceMailArray();
            },
            [](const QBVoiceMailContact& caller) { return caller.fromContact(); },
            &QBVoiceMailTableViewDataSource::Columns::matches};
}
} // namespace

QBVoiceMailTableViewDataSource::QBVoiceMailTableViewDataSource() : m_selection(voiceMailKind()) {}

QBVoiceMailTableViewDataSource::VoiceMails
QBVoiceMailTableViewDataSource::addToDraggedObjectsFromTableView(Table table, QList<int> rows) const
{
    VoiceMails collected;
    // Besides giving row order, this brings a chosen row 0 to the front, which the test for "All"
    // below relies on.
    std::sort(rows.begin(), rows.end());
    if (table == Table::VoiceMails) {
        const VoiceMails& displayed = m_selection.displayed();
        for (const int row : rows)
            if (row >= 0 && row < static_cast<int>(displayed.size()))
                collected.push_back(displayed[row]);
        return collected;
    }
    if (rows.isEmpty())
        return collected;
    const auto& groups = m_selection.groups();
    const auto append = [&collected](const QBVoiceMailContact& caller) {
        // Takes the caller's whole list, so the search and the sort of the voicemails table have
        // no effect here.
        const VoiceMails& voiceMails = caller.theVoiceMailArray();
        collected.insert(collected.end(), voiceMails.begin(), voiceMails.end());
    };
    // Returning here keeps callers chosen along with "All" from being added twice: rows 0 and 2
    // give each caller's voicemails once.
    if (rows.first() == 0) {
        for (const auto& caller : groups)
            append(*caller);
        return collected;
    }
    // groupAtRow gives null for a row outside the list, which is then left out.
    for (const int row : rows)
        if (const QBVoiceMailContact* caller = m_selection.groupAtRow(row))
            append(*caller);
    return collected;
}

QString QBVoiceMailTableViewDataSource::fileName(const QBVoiceMail& voiceMail)
{
    QString date = RecordDateText::text(voiceMail.theDate(), true);
    // A "/" in a file name would be taken as a folder separator.
    date.replace(QLatin1Char('/'), QLatin1Char('.'));
    // Both values go in with one arg call, so a "%2" inside a caller's name is not replaced by the
    // date.
    return QStringLiteral("Voicemail - %1 on %2.amr").arg(voiceMail.contactName(), date);
}

std::vector<ExportFile> QBVoiceMailTableViewDataSource::exportFiles(const VoiceMails& voiceMails,
                                                                    PersonalDataAudio& audio,
                                                                    ExportFile::WhenExisting whenExisting)
{
    std::vector<ExportFile> files;
    for (const auto& voiceMail : voiceMails) {
        ExportFile file{fileName(*voiceMail), {}, QString(), whenExisting, {}};
        // The voicemail is captured as a shared pointer and stays alive until the file is written;
        // `audio` is captured by reference and must outlive the export.
        file.write = [&audio, voiceMail](const QString& target, QString& error) {
            return audio.saveVoiceMail(*voiceMail, target, error);
        };
        files.push_back(std::move(file));
    }
    return files;
}
