#include "CopyWizardDialog.h"

#include "ElidedLabel.h"

#include "platform/UserDefaults.h"
#include "uibase/QBLogsManager.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QHBoxLayout* buttonRow(std::initializer_list<QPushButton*> buttons)
{
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (QPushButton* button : buttons)
        row->addWidget(button);
    return row;
}

// The folder a panel opens in: the one asked for, else the nearest folder
// above it that exists (the music folder a desktop names may never have been
// made), else the home folder.
QString folderToStartIn(const QString& folder)
{
    if (folder.isEmpty())
        return QDir::homePath();
    QFileInfo at(folder);
    while (!at.isDir() && !at.isRoot())
        at = QFileInfo(at.absolutePath());
    return at.isDir() ? at.absoluteFilePath() : QDir::homePath();
}

// Runs the panel as a sheet; `didEnd` gets the chosen path, or "" when it was cancelled.
void openPanel(QFileDialog* panel, std::function<void(const QString&)> didEnd)
{
    panel->setLabelText(QFileDialog::Accept, QStringLiteral("Save"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(panel, &QFileDialog::finished, panel, [panel, didEnd = std::move(didEnd)](int result) {
        const QStringList chosen = panel->selectedFiles();
        didEnd(result == QDialog::Accepted && !chosen.isEmpty() ? chosen.first() : QString());
    });
    panel->open();
}

const char* const kStepTitles[] = {"1. Start", "2. Options", "3. Copy", "4. Finish"};
// The widest a scope choice's text is shown (a playlist's name can be any length).
constexpr int kScopeTextWidth = 480;

void setChoiceText(QRadioButton* choice, const QString& text)
{
    choice->setText(choice->fontMetrics().elidedText(text, Qt::ElideMiddle, kScopeTextWidth));
    choice->setToolTip(text);
}

} // namespace

CopyWizardDialog::CopyWizardDialog(QBCopyWizard& wizard, platform::UserDefaults& defaults, QBLogsManager& logs,
                                   QWidget* parent)
    : QDialog(parent), m_wizard(wizard), m_defaults(defaults), m_logs(logs)
{
    setWindowTitle(QStringLiteral("Copy Media"));
    setWindowModality(Qt::WindowModal);
    resize(620, 460);
    auto* layout = new QVBoxLayout(this);
    m_steps = new QLabel(this);
    m_steps->setObjectName(QStringLiteral("copyStepsImageView"));
    m_steps->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_steps);
    m_pages = new QStackedWidget(this);
    m_pages->addWidget(buildStart());
    m_pages->addWidget(buildPlayerOptions());
    m_pages->addWidget(buildFolderOptions());
    m_pages->addWidget(buildCopying());
    m_pages->addWidget(buildFinish());
    // The gap while the next page is about to come.
    m_pages->addWidget(new QWidget(this));
    layout->addWidget(m_pages, 1);

    m_wizard.setPanels(this);
    connect(&m_wizard, &QBCopyWizard::sheetShownChanged, this, &CopyWizardDialog::showSheet);
    connect(&m_wizard, &QBCopyWizard::pageChanged, this, &CopyWizardDialog::showPage);
    connect(&m_wizard, &QBCopyWizard::startPageChanged, this, &CopyWizardDialog::showStart);
    connect(&m_wizard, &QBCopyWizard::destinationChanged, this,
            [this] { m_destination->setFullText(m_wizard.copyDestination()); });
    connect(&m_wizard, &QBCopyWizard::progressChanged, this, &CopyWizardDialog::showProgress);
    showStart();
    showPage();
}

QWidget* CopyWizardDialog::buildStart()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* what = new QGroupBox(QStringLiteral("What would you like to copy?"), page);
    what->setObjectName(QStringLiteral("whatWouldYouLikeToCopyBox"));
    auto* whatLayout = new QVBoxLayout(what);
    m_library = new QRadioButton(what);
    m_selection = new QRadioButton(what);
    whatLayout->addWidget(m_library);
    whatLayout->addWidget(m_selection);
    m_kinds = new QListWidget(what);
    m_kinds->setObjectName(QStringLiteral("whatToCopyTableView"));
    m_kinds->setSelectionMode(QAbstractItemView::NoSelection);
    whatLayout->addWidget(m_kinds);
    layout->addWidget(what, 1);

    auto* where = new QGroupBox(QStringLiteral("Where would you like to copy?"), page);
    auto* whereLayout = new QVBoxLayout(where);
    m_toPlayer = new QRadioButton(QStringLiteral("Into the media player"), where);
    m_toFolder = new QRadioButton(QStringLiteral("Into a folder"), where);
    whereLayout->addWidget(m_toPlayer);
    whereLayout->addWidget(m_toFolder);
    layout->addWidget(where);

    auto* cancel = new QPushButton(QStringLiteral("Cancel"), page);
    auto* next = new QPushButton(QStringLiteral("Next"), page);
    next->setDefault(true);
    layout->addLayout(buttonRow({cancel, next}));

    connect(m_selection, &QRadioButton::toggled, this, [this](bool on) {
        if (!m_updating)
            m_wizard.setScopeIsSelection(on);
    });
    connect(m_toFolder, &QRadioButton::toggled, this, [this](bool on) {
        if (!m_updating)
            m_wizard.setTargetIsFolder(on);
    });
    connect(m_kinds, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (!m_updating)
            m_wizard.buttonCellDidChange(m_kinds->row(item));
    });
    connect(cancel, &QPushButton::clicked, this, [this] { m_wizard.cancel(); });
    connect(next, &QPushButton::clicked, this, [this] { m_wizard.next(); });
    return page;
}

QCheckBox* CopyWizardDialog::optionBox(const QString& title, const QString& key)
{
    auto* box = new QCheckBox(title, this);
    box->setChecked(m_defaults.boolForKey(key));
    connect(box, &QCheckBox::toggled, this, [this, key](bool on) { m_defaults.setBool(key, on); });
    return box;
}

void CopyWizardDialog::addBackAndStart(QWidget* page, QVBoxLayout* layout)
{
    layout->addStretch(1);
    auto* back = new QPushButton(QStringLiteral("Back"), page);
    auto* start = new QPushButton(QStringLiteral("Start"), page);
    layout->addLayout(buttonRow({back, start}));
    connect(back, &QPushButton::clicked, this, [this] { m_wizard.back(); });
    connect(start, &QPushButton::clicked, this, [this] { m_wizard.startCopying(); });
}

QWidget* CopyWizardDialog::buildPlayerOptions()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("The media player's folder:"), page));
    m_playerFolder = new ElidedLabel(Qt::ElideMiddle, page);
    m_playerFolder->setObjectName(QStringLiteral("destinationPathForiTunesCopy"));
    layout->addWidget(m_playerFolder);
    layout->addWidget(optionBox(QStringLiteral("Copy playlists"), QStringLiteral("importPlaylists")));
    layout->addWidget(optionBox(QStringLiteral("Copy ratings"), QStringLiteral("importRatings")));
    layout->addWidget(optionBox(QStringLiteral("Copy play counts"), QStringLiteral("importPlaycounts")));
    layout->addWidget(optionBox(QStringLiteral("Copy skip counts"), QStringLiteral("importSkips")));
    layout->addWidget(optionBox(QStringLiteral("Copy last played dates"), QStringLiteral("importLastPlayed")));
    addBackAndStart(page, layout);
    return page;
}

QWidget* CopyWizardDialog::buildFolderOptions()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Copy into this folder:"), page));
    auto* row = new QHBoxLayout;
    m_destination = new ElidedLabel(Qt::ElideMiddle, page);
    m_destination->setObjectName(QStringLiteral("copyDestination"));
    auto* choose = new QPushButton(QStringLiteral("Choose..."), page);
    row->addWidget(m_destination, 1);
    row->addWidget(choose);
    layout->addLayout(row);
    layout->addWidget(
        optionBox(QStringLiteral("Organize into Artist folders"), QStringLiteral("copyToFolderOrganizeIntoArtist")));
    layout->addWidget(
        optionBox(QStringLiteral("Organize into Album folders"), QStringLiteral("copyToFolderOrganizeIntoAlbum")));
    addBackAndStart(page, layout);
    connect(choose, &QPushButton::clicked, this, [this] { m_wizard.showSavePanel(); });
    return page;
}

QWidget* CopyWizardDialog::buildCopying()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    m_status = new ElidedLabel(Qt::ElideRight, page);
    m_status->setObjectName(QStringLiteral("copyTextField"));
    m_progress = new QProgressBar(page);
    m_progress->setObjectName(QStringLiteral("copyIndicator"));
    m_counters = new QLabel(page);
    layout->addWidget(m_status);
    layout->addWidget(m_progress);
    layout->addWidget(m_counters);
    layout->addStretch(1);
    auto* stop = new QPushButton(QStringLiteral("Stop"), page);
    layout->addLayout(buttonRow({stop}));
    connect(stop, &QPushButton::clicked, this, [this] { m_wizard.stopCopying(); });
    return page;
}

QWidget* CopyWizardDialog::buildFinish()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    m_statistics = new ElidedLabel(Qt::ElideMiddle, page);
    layout->addWidget(m_statistics);
    m_log = new QTableWidget(0, 5, page);
    m_log->setHorizontalHeaderLabels({QStringLiteral("Title"), QStringLiteral("Artist"), QStringLiteral("Album"),
                                      QStringLiteral("Status"), QStringLiteral("Details")});
    m_log->horizontalHeader()->setStretchLastSection(true);
    m_log->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_log->verticalHeader()->hide();
    layout->addWidget(m_log, 1);
    auto* exportLogs = new QPushButton(QStringLiteral("Export Logs"), page);
    auto* done = new QPushButton(QStringLiteral("Done"), page);
    done->setDefault(true);
    layout->addLayout(buttonRow({exportLogs, done}));
    connect(exportLogs, &QPushButton::clicked, this, [this] { m_wizard.exportLogs(); });
    connect(done, &QPushButton::clicked, this, [this] { m_wizard.cancel(); });
    return page;
}

void CopyWizardDialog::reject()
{
    // Escape ends the wizard as Cancel does; a running copy is stopped first.
    if (m_wizard.currentView() == QBCopyWizard::CopyingPage)
        m_wizard.stopCopying();
    m_wizard.cancel();
}

void CopyWizardDialog::showSheet(bool shown)
{
    if (QScreen* shownOn = screen())
        setMaximumSize(shownOn->availableGeometry().size());
    if (shown)
        open();
    else
        hide();
}

void CopyWizardDialog::showPage()
{
    const int shown = m_wizard.shownPage();
    m_pages->setCurrentIndex(shown < 0 ? 5 : shown);
    const int step = m_wizard.currentView() == QBCopyWizard::StartPage     ? 0
                     : m_wizard.currentView() == QBCopyWizard::CopyingPage ? 2
                     : m_wizard.currentView() == QBCopyWizard::FinishPage  ? 3
                                                                           : 1;
    QStringList steps;
    for (int i = 0; i < 4; ++i)
        steps << (i == step ? QStringLiteral("<b>%1</b>") : QStringLiteral("%1"))
                     .arg(QString::fromLatin1(kStepTitles[i]));
    m_steps->setText(steps.join(QStringLiteral(" &nbsp;›&nbsp; ")));
    m_playerFolder->setFullText(m_wizard.destinationPathForiTunesCopy());
    if (m_wizard.currentView() == QBCopyWizard::FinishPage)
        showFinish();
}

void CopyWizardDialog::showStart()
{
    m_updating = true;
    setChoiceText(m_library, m_wizard.libraryTextField());
    setChoiceText(m_selection, m_wizard.selectionTextField());
    m_selection->setVisible(m_wizard.scopeRows() == 2);
    const bool selection = m_wizard.scopeRows() == 2 && m_wizard.scopeIsSelection();
    (selection ? m_selection : m_library)->setChecked(true);
    m_kinds->clear();
    for (const QBStartCopyArrayObject& row : m_wizard.copyStepStartObjectsArray()) {
        auto* item = new QListWidgetItem(row.titleWithStats, m_kinds);
        item->setFlags(m_wizard.enableTableCheckBox() ? Qt::ItemIsUserCheckable | Qt::ItemIsEnabled
                                                      : Qt::ItemIsUserCheckable);
        item->setCheckState(row.status ? Qt::Checked : Qt::Unchecked);
    }
    m_toPlayer->setEnabled(m_wizard.mediaPlayerAvailable());
    (m_wizard.targetIsFolder() ? m_toFolder : m_toPlayer)->setChecked(true);
    m_updating = false;
}

void CopyWizardDialog::showProgress()
{
    m_status->setFullText(m_wizard.copyTextField());
    m_progress->setMaximum(static_cast<int>(m_wizard.totalMediaToCopy()));
    m_progress->setValue(static_cast<int>(m_wizard.mediaCopied()));
    m_counters->setText(QStringLiteral("Total: %1    Copied: %2    Remaining: %3    Duplicates: %4")
                            .arg(m_wizard.totalMediaToCopy())
                            .arg(m_wizard.mediaCopied())
                            .arg(m_wizard.totalMediaToCopy() - m_wizard.mediaCopied())
                            .arg(m_wizard.numberOfDuplicates()));
}

void CopyWizardDialog::showFinish()
{
    const MediaLibraryHandler::CopyStatistics& stats = m_wizard.statistics();
    QString text = QStringLiteral("Processed: %1    Copied: %2    Errors: %3    Duplicates: %4    Remaining: %5")
                       .arg(stats.processed)
                       .arg(stats.copied)
                       .arg(stats.errors)
                       .arg(stats.duplicates)
                       .arg(stats.remaining);
    if (!stats.logFile.isEmpty())
        text += QStringLiteral("\nCopy log: %1").arg(stats.logFile);
    m_statistics->setFullText(text);
    const auto rows = m_logs.iPodLogsArray();
    m_log->setRowCount(static_cast<int>(rows.size()));
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const QBiPodLog& row = *rows[i];
        const QString values[] = {row.theTrack ? row.theTrack->title : QString(),
                                  row.theTrack ? row.theTrack->artist : QString(),
                                  row.theTrack ? row.theTrack->album : QString(), row.status, row.details};
        for (int column = 0; column < 5; ++column)
            m_log->setItem(i, column, new QTableWidgetItem(values[column]));
        m_log->item(i, 3)->setIcon(QIcon(QPixmap::fromImage(row.statusImage)));
    }
}

void CopyWizardDialog::chooseFolder(const QString& startFolder, std::function<void(const QString&)> didEnd)
{
    auto* panel = new QFileDialog(this, QStringLiteral("Save"), folderToStartIn(startFolder));
    panel->setFileMode(QFileDialog::Directory);
    panel->setOption(QFileDialog::ShowDirsOnly);
    openPanel(panel, std::move(didEnd));
}

void CopyWizardDialog::chooseLogFile(const QString& startFolder, const QString& name,
                                     std::function<void(const QString&)> didEnd)
{
    auto* panel = new QFileDialog(this, QStringLiteral("Export Logs"), folderToStartIn(startFolder));
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->selectFile(name);
    openPanel(panel, std::move(didEnd));
}
