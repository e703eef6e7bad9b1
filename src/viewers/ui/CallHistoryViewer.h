#pragma once

#include "CorrespondentsViewer.h"
#include "ViewerWidgetServices.h"

#include "viewers/QBCallHistoryTableViewDataSource.h"

// The call history viewer: the correspondents on the left ("All" first), their
// calls on the right with kind, date, contact, duration and number. Opens
// calls as tab-separated text in a spreadsheet, copies them into a folder as
// that text, and drags them out as that file.
class CallHistoryViewer : public CorrespondentsViewer<QBCallHistoryTableViewDataSource> {
public:
    explicit CallHistoryViewer(ViewerWidgetServices services, QWidget* parent = nullptr);

    PersonalDataTableView* callsTableView() const { return recordsTableView(); }

    // QBPersonalDataViewer
    void openRecords() override;
    QString copyRequestTitle() const override { return QStringLiteral("Copy Call History"); }
    CopyQuestion copyQuestion() const override;
    bool collectForCopy(CopyScope scope) override;
    void writeCollectedToFolder(const QString& folder) override;

protected:
    // PersonalDataViewerWidget: the tab-separated text of what Open would open.
    QString textToCopy() const override;

private:
    using Table = QBCallHistoryTableViewDataSource::Table;
    using Collected = QBCallHistoryTableViewDataSource::Collected;

    // The selected calls, else the selected correspondents.
    Collected selectedForOpening() const;
    void open(const Collected& collected);
    void exportCollected(const Collected& collected, const QString& folder, ViewerWidgetServices::Finished finished);

    ViewerWidgetServices m_services;
    Collected m_collected;
};
