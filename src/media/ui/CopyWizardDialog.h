#pragma once

#include "media/QBCopyWizard.h"

#include <QDialog>

class ElidedLabel;
class QBLogsManager;
class QCheckBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableWidget;
class QVBoxLayout;

namespace platform {
class UserDefaults;
}

// The copy wizard's sheet over the main window: its five pages mirror the
// wizard's state, and its panels are the wizard's folder and file choosers.
class CopyWizardDialog : public QDialog, public QBCopyWizard::Panels {
    Q_OBJECT
public:
    CopyWizardDialog(QBCopyWizard& wizard, platform::UserDefaults& defaults, QBLogsManager& logs,
                     QWidget* parent = nullptr);

    void chooseFolder(const QString& startFolder, std::function<void(const QString&)> didEnd) override;
    void chooseLogFile(const QString& startFolder, const QString& name,
                       std::function<void(const QString&)> didEnd) override;

    QStackedWidget* pages() const { return m_pages; }

protected:
    void reject() override;

private:
    QWidget* buildStart();
    QWidget* buildPlayerOptions();
    QWidget* buildFolderOptions();
    QWidget* buildCopying();
    QWidget* buildFinish();
    // An options page's Back and Start buttons.
    void addBackAndStart(QWidget* page, QVBoxLayout* layout);
    QCheckBox* optionBox(const QString& title, const QString& key);
    void showSheet(bool shown);
    void showPage();
    void showStart();
    void showProgress();
    void showFinish();

    QBCopyWizard& m_wizard;
    platform::UserDefaults& m_defaults;
    QBLogsManager& m_logs;
    QLabel* m_steps = nullptr;
    QStackedWidget* m_pages = nullptr;
    QRadioButton* m_library = nullptr;
    QRadioButton* m_selection = nullptr;
    QListWidget* m_kinds = nullptr;
    QRadioButton* m_toPlayer = nullptr;
    QRadioButton* m_toFolder = nullptr;
    ElidedLabel* m_playerFolder = nullptr;
    ElidedLabel* m_destination = nullptr;
    ElidedLabel* m_status = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_counters = nullptr;
    ElidedLabel* m_statistics = nullptr;
    QTableWidget* m_log = nullptr;
    bool m_updating = false;
};
