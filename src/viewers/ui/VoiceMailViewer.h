#pragma once

#include "CorrespondentsViewer.h"
#include "ViewerWidgetServices.h"

#include "viewers/QBVoiceMailTableViewDataSource.h"

class PersonalDataAudio;

// The voicemail viewer: the callers on the left ("All" first), their
// voicemails on the right with date, duration, caller and number. Opening
// fetches a voicemail's audio and plays it in the default application; copies
// and drags write one audio file per voicemail.
class VoiceMailViewer : public CorrespondentsViewer<QBVoiceMailTableViewDataSource> {
public:
    VoiceMailViewer(ViewerWidgetServices services, PersonalDataAudio& audio, QWidget* parent = nullptr);

    PersonalDataTableView* voiceMailTableView() const { return recordsTableView(); }

    // QBPersonalDataViewer
    void openRecords() override;
    QString copyRequestTitle() const override { return QStringLiteral("Copy Voicemail"); }
    CopyQuestion copyQuestion() const override;
    bool collectForCopy(CopyScope scope) override;
    void writeCollectedToFolder(const QString& folder) override;

protected:
    // PersonalDataViewerWidget: the selected voicemails' rows as the table shows them.
    QString textToCopy() const override;

private:
    using Table = QBVoiceMailTableViewDataSource::Table;
    using VoiceMails = QBVoiceMailTableViewDataSource::VoiceMails;

    void open(const QList<int>& rows);
    // Writes into `folder`; `table` is the one the voicemails were collected from.
    void exportVoiceMails(const VoiceMails& voiceMails, Table table, const QString& folder,
                          ExportFile::WhenExisting whenExisting, ViewerWidgetServices::Finished finished);

    ViewerWidgetServices m_services;
    PersonalDataAudio& m_audio;
    VoiceMails m_collected;
};
