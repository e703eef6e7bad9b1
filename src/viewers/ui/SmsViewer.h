#pragma once

#include "PersonalDataViewerWidget.h"
#include "ViewerWidgetServices.h"
#include "viewers/QBSmsTableViewDataSource.h"

#include <QTimer>

class PictureCache;
class ViewerTableModel;

// The messages viewer: the conversations on the left ("All" first), the
// messages of the chosen one as bubbles on the right. Opens messages as a
// temporary text file with their pictures, copies them into a folder, and
// drags them out as those files.
class SmsViewer : public PersonalDataViewerWidget {
    Q_OBJECT
public:
    using Services = ViewerWidgetServices;

    explicit SmsViewer(Services services, QWidget* parent = nullptr);
    ~SmsViewer() override;

    // A load's records; shown once the tables are attached.
    void setRecords(QBSmsTableViewDataSource::Messages allSmsMessages,
                    std::vector<std::shared_ptr<const QBSmsContact>> smsContactsArray);
    void scrollMessageTableViewToLastCell();

    QBSmsTableViewDataSource& dataSource() { return m_dataSource; }
    PersonalDataTableView* messagesTableView() const { return m_messagesTable; }
    PersonalDataTableView* nameTableView() const { return m_nameTable; }

    // QBPersonalDataViewer
    void searchForString(const QString& text) override;
    void detachTables() override;
    void attachTables() override;
    void openRecords() override;
    QString copyRequestTitle() const override { return QStringLiteral("Copy Text Messages"); }
    CopyQuestion copyQuestion() const override;
    bool collectForCopy(CopyScope scope) override;
    void writeCollectedToFolder(const QString& folder) override;

protected:
    QString textToCopy() const override;

private:
    using Table = QBSmsTableViewDataSource::Table;
    using Collected = QBSmsTableViewDataSource::Collected;

    void conversationChosen();
    void reloadMessages();
    int rowHeight(int row);
    // Gives the rows on screen their heights.
    void measureRows();
    void sortMessages(int column);
    void sortConversations(int column);
    void selectConversationRow(std::optional<int> row);
    // What Open and Copy act on: the selected messages, else the conversation shown.
    Collected selectedForOpening() const;
    void open(const Collected& collected);
    void exportCollected(const Collected& collected, const QString& folder,
                         std::function<void(const ExportReport&)> finished);

    Services m_services;
    QBSmsTableViewDataSource m_dataSource;
    PersonalDataTableView* m_nameTable;
    PersonalDataTableView* m_messagesTable;
    PictureCache* m_pictures;
    ViewerTableModel* m_nameModel;
    ViewerTableModel* m_messagesModel;
    Collected m_collected;
    Qt::SortOrder m_messagesOrder = Qt::DescendingOrder;
    Qt::SortOrder m_conversationsOrder = Qt::DescendingOrder;
    // The heights are measured again once a resize pauses.
    QTimer m_resizePause;
    bool m_measuring = false;
    // The messages table shows its last row.
    bool m_atEnd = false;
};
