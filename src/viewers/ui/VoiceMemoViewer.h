#pragma once

#include "OneListViewer.h"
#include "viewers/QBVoiceMemoTableViewDataSource.h"

class PersonalDataAudio;

// The voice memos viewer: the list of memos. Opening plays the first chosen
// memo in the desktop's player; copying writes each memo's audio as an
// ".m4a" file. The audio is fetched off the device on the loaders' worker.
class VoiceMemoViewer : public OneListViewer {
    Q_OBJECT
public:
    VoiceMemoViewer(Services services, PersonalDataAudio& audio, QWidget* parent = nullptr);

    // A load's memos; shown once the table is attached.
    void setRecords(QBVoiceMemoTableViewDataSource::Memos allVoiceMemos);

    QBVoiceMemoTableViewDataSource& dataSource() { return m_dataSource; }

    // QBPersonalDataViewer
    QString copyRequestTitle() const override { return QStringLiteral("Copy Voice Memos"); }
    CopyQuestion copyQuestion() const override;
    bool collectForCopy(CopyScope scope) override;

protected:
    QString textToCopy() const override;
    bool sortBy(int column, Qt::SortOrder order) override;
    ViewerExportJob::Request exportRequest(const QList<int>& rows,
                                           ExportFile::WhenExisting whenExisting) const override;
    // Only the first chosen memo plays.
    void openRows(const QList<int>& rows) override;

private:
    ViewerExportJob::Request requestFor(const QBVoiceMemoTableViewDataSource::Memos& memos,
                                        ExportFile::WhenExisting whenExisting) const;

    PersonalDataAudio& m_audio;
    QBVoiceMemoTableViewDataSource m_dataSource;
};
