#pragma once

#include "CallRecordColumns.h"
#include "FolderExport.h"
#include "RecordSelection.h"

#include "personaldata/objects/QBVoiceMailContact.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

class PersonalDataAudio;

// The voicemail viewer apart from its widgets: the callers ("All" and one row
// per caller), the displayed voicemails of the chosen one with the search and
// the sort, what a copy, a drag or an opening collects from either table, and
// the audio files written for them. Main thread; what it collects is a value
// that a worker may keep.
class QBVoiceMailTableViewDataSource {
public:
    using Selection = RecordSelection<QBVoiceMail, QBVoiceMailContact>;
    using Columns = CallRecordColumns<QBVoiceMail>;
    using VoiceMails = Selection::Records;

    enum class Table { VoiceMails, Correspondents };

    static constexpr const char* kLoadingText = "Copying Voicemail, please wait...";
    static constexpr const char* kAudioImage = "audio_icon";

    QBVoiceMailTableViewDataSource();

    Selection& selection() { return m_selection; }
    const Selection& selection() const { return m_selection; }

    // The voicemails behind some rows, in row order. Voicemails table: the
    // displayed voicemail of each row. Correspondents table: every caller's
    // voicemails when the rows hold "All", else those of each row's caller,
    // caller after caller.
    VoiceMails addToDraggedObjectsFromTableView(Table table, QList<int> rows) const;

    // "Voicemail - <caller> on <date and time, "/" as ".">.amr".
    static QString fileName(const QBVoiceMail& voiceMail);
    // One audio file per voicemail, fetched through `audio` when the run
    // reaches it (on the audio's worker).
    static std::vector<ExportFile> exportFiles(const VoiceMails& voiceMails, PersonalDataAudio& audio,
                                               ExportFile::WhenExisting whenExisting);

private:
    Selection m_selection;
};
