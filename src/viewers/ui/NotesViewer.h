#pragma once

#include "OneListViewer.h"
#include "viewers/QBNotesTableViewDataSource.h"

class NoteView;

// The notes viewer: the list of notes and, beside it, the chosen note as rich
// text. Opens and copies notes as one plain-text file each.
class NotesViewer : public OneListViewer {
    Q_OBJECT
public:
    // `pageFolder` holds the note page's template.
    NotesViewer(Services services, QString pageFolder, QWidget* parent = nullptr);

    // A load's notes; shown once the table is attached.
    void setRecords(QBNotesTableViewDataSource::Notes notesArray);

    QBNotesTableViewDataSource& dataSource() { return m_dataSource; }
    NoteView* noteView() const { return m_noteView; }

    // QBPersonalDataViewer
    QString copyRequestTitle() const override { return QStringLiteral("Copy Notes"); }
    CopyQuestion copyQuestion() const override;

protected:
    QString textToCopy() const override;
    bool sortBy(int column, Qt::SortOrder order) override;
    ViewerExportJob::Request exportRequest(const QList<int>& rows,
                                           ExportFile::WhenExisting whenExisting) const override;
    void chosenRecordsChanged() override;

private:
    QString m_pageFolder;
    QBNotesTableViewDataSource m_dataSource;
    NoteView* m_noteView;
};
