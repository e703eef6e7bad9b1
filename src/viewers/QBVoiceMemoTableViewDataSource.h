#pragma once

#include "FolderExport.h"
#include "RecordSelection.h"

#include "personaldata/objects/QBVoiceMemo.h"

#include <QList>
#include <QString>

#include <vector>

class PersonalDataAudio;

// The voice memos viewer apart from its widgets: the displayed memos with the
// search and the sort, what a copy, a drag or an opening collects, and each
// memo's audio file. Main thread, apart from the static names.
class QBVoiceMemoTableViewDataSource {
public:
    using Selection = RecordSelection<QBVoiceMemo, NoCorrespondents>;
    using Memos = Selection::Records;

    enum class Column { Duration, Date, Label };

    static constexpr const char* kLoadingText = "Copying Voice Memo, please wait...";

    QBVoiceMemoTableViewDataSource();

    Selection& selection() { return m_selection; }
    const Selection& selection() const { return m_selection; }

    // A load's memos, in the loader's order.
    void setRecords(Memos allVoiceMemos);
    // The displayed memos of these rows, in row order.
    Memos addToDraggedObjectsFromTableView(const QList<int>& rows) const;
    void sortBy(Column column, Qt::SortOrder order);

    // The list's date of a memo, with the time.
    static QString dateText(const QBVoiceMemo& memo);
    // "Voice Memo - <label> - <date>.m4a", or without the label when it has
    // none; the date's "/" become ":".
    static QString getSaveMemoName(const QBVoiceMemo& memo);
    // One audio file per memo, which `audio` fetches off the device; the run
    // is to go on the audio's worker.
    static std::vector<ExportFile> exportFiles(const Memos& memos, PersonalDataAudio& audio,
                                               ExportFile::WhenExisting whenExisting);

private:
    Selection m_selection;
};
