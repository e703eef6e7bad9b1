#pragma once

#include "CopyWizardSteps.h"
#include "MediaLibraryHandler.h"
#include "QBStartCopyArrayObject.h"
#include "uibase/iPodTrackObj.h"

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class MainWindowServices;
class MediaPlayerCopy;
class QBCopyToFolder;
class QBLogsManager;

namespace platform {
class Dispatcher;
class UserDefaults;
class Workspace;
} // namespace platform

// The copy wizard: what to copy (the library by kinds, or the selection),
// where (a folder, or the media player), the options of the target, the
// copy's progress and its statistics. Five pages in one sheet; the widgets
// mirror this state. Main thread only.
class QBCopyWizard : public QObject, public CopyWizardSteps {
    Q_OBJECT
public:
    enum Page { StartPage = 0, OptionsPlayerPage = 1, OptionsFolderPage = 2, CopyingPage = 3, FinishPage = 4 };

    // Panels the wizard asks for; the answer comes back on the main thread.
    class Panels {
    public:
        virtual ~Panels() = default;
        // A folder, starting in `startFolder`; "" when cancelled.
        virtual void chooseFolder(const QString& startFolder, std::function<void(const QString&)> didEnd) = 0;
        // A file to save, proposed as `name` in `startFolder`; "" when cancelled.
        virtual void chooseLogFile(const QString& startFolder, const QString& name,
                                   std::function<void(const QString&)> didEnd) = 0;
    };

    struct Services {
        platform::Dispatcher& dispatcher;
        platform::UserDefaults& defaults;
        platform::Workspace& workspace;
        MainWindowServices& window;
        QBLogsManager& logs;
        MediaLibraryHandler& library;
        QBCopyToFolder& folderCopy;
        // The user's music folder.
        QString musicFolder;
    };

    explicit QBCopyWizard(Services services, QObject* parent = nullptr);

    void setPanels(Panels* panels) { m_panels = panels; }
    // Until an implementation is installed the media player is no target.
    void setMediaPlayerCopy(MediaPlayerCopy* copy);
    bool mediaPlayerAvailable() const { return m_playerCopy != nullptr; }
    // The media view's selected tracks.
    void setSelectedTracks(std::vector<iPodTrackPtr> tracks) { m_selectedTracks = std::move(tracks); }

    // The main window's Copy to Computer: the counts and the scope texts, then the sheet.
    void copyToComputer();
    // The main window's Copy Selection to Media Player: the sheet as Copy to
    // Computer opens it, with the selection and the media player chosen; the
    // tracks go to the engine when the user starts the copy.
    void copySelectionToMediaPlayer();

    void showCopyModalView();
    void hideCopyModalView();
    bool isCopyModalViewShown() const { return m_isCopyModalViewShown; }

    // ---- pages ----
    void back() override;
    void next() override;
    void performNextAfterDelay(int seconds) override;
    // Back to the start page; cancel also closes the sheet.
    void reset();
    void cancel();
    Page currentView() const { return m_currentView; }
    // The page in the sheet; none while the next one is about to be added.
    int shownPage() const { return m_shownPage; }
    QString stepsImage() const;

    // ---- start page ----
    // The defaults "copyingTarget" (a folder) and "copyingScope" (the selection).
    bool targetIsFolder() const;
    void setTargetIsFolder(bool folder);
    bool scopeIsSelection() const;
    void setScopeIsSelection(bool selection);
    int scopeRows() const { return m_scopeRows; }
    void setWhatToCopyState();
    bool enableTableCheckBox() const { return m_enableTableCheckBox; }
    const std::vector<QBStartCopyArrayObject>& copyStepStartObjectsArray() const { return m_kindRows; }
    // A click on a kind's check box: flips its default and recounts.
    void buttonCellDidChange(int row);
    const QString& libraryTextField() const { return m_libraryText; }
    const QString& selectionTextField() const { return m_selectionText; }

    // ---- options pages ----
    const QString& destinationPathForiTunesCopy() const { return m_playerFolderText; }
    QString copyDestination() const override { return m_copyDestination; }
    void setCopyDestination(const QString& folder) override;
    void showSavePanel();
    // The path control's click: `component` is the clicked folder, or "" for none.
    void changLocation(const QString& component);
    void startCopying();

    // ---- copying page ----
    void stopCopying();
    void setTotalTracksToCopy(std::size_t count) override;
    void incrementTracksCopied() override;
    void setCopyText(const QString& text) override;
    const QString& copyTextField() const { return m_copyText; }
    std::size_t totalMediaToCopy() const { return m_total; }
    std::size_t mediaCopied() const { return m_done; }
    int numberOfDuplicates() const { return m_duplicates; }

    // ---- finish page ----
    const MediaLibraryHandler::CopyStatistics& statistics() const { return m_statistics; }
    void exportLogs();

Q_SIGNALS:
    void sheetShownChanged(bool shown);
    void pageChanged();
    void startPageChanged();
    void destinationChanged();
    void progressChanged();

private:
    void addPageLater(Page page, int delayMs);
    void setRows();
    QString lastFolder() const;
    std::vector<iPodTrackPtr> chosenTracks();

    Services m_services;
    Panels* m_panels = nullptr;
    MediaPlayerCopy* m_playerCopy = nullptr;
    std::vector<iPodTrackPtr> m_selectedTracks;
    std::vector<QBStartCopyArrayObject> m_kindRows;

    bool m_isCopyModalViewShown = false;
    Page m_currentView = StartPage;
    int m_shownPage = StartPage;
    // Each page move makes the pending additions of earlier moves stale.
    unsigned m_pageMove = 0;
    int m_scopeRows = 2;
    bool m_enableTableCheckBox = true;
    QString m_libraryText;
    QString m_selectionText;
    QString m_playerFolderText;
    QString m_copyDestination;
    QString m_copyText;
    std::size_t m_total = 0;
    std::size_t m_done = 0;
    int m_duplicates = 0;
    MediaLibraryHandler::CopyStatistics m_statistics;
};
