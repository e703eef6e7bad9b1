#pragma once

#include "shell/QBInformationPages.h"
#include "shell/QBInterfaceHandler.h"
#include "uibase/QBView.h"

#include <QMainWindow>

#include <map>

class DetectionView;
class QBInfoWindow;
class NameSheet;
class QBCopyStepsWindow;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QSplitter;
class QStackedWidget;
class QTextBrowser;
class QToolBar;
class QToolButton;
class QTreeView;

namespace platform {
class UserDefaults;
class Workspace;
} // namespace platform

// The main window: toolbar, left pane and right-hand views side by side,
// status line, menus, the loading sheet and the name sheet. It mirrors the
// state of its controller and hands the user's actions to it.
class QBWindow : public QMainWindow {
    Q_OBJECT
public:
    QBWindow(QBInterfaceHandler& handler, platform::UserDefaults& defaults, QWidget* parent = nullptr);
    ~QBWindow() override;

    QTreeView* leftPane() const { return m_leftPane; }
    // Puts a right-hand view in place of its placeholder.
    void setViewWidget(QBView view, QWidget* widget);
    QWidget* viewWidget(QBView view) const;
    QToolBar* toolBar() const { return m_toolBar; }
    QAction* toolbarAction(const QString& identifier) const;
    QAction* menuAction(QBInterfaceHandler::MenuItem item) const;
    QBCopyStepsWindow* loadingSheet() const { return m_loadingSheet; }
    NameSheet* nameSheet() const { return m_nameSheet; }

    // The window keeps its frame in the settings under this name.
    void setFrameAutosaveName(const QString& name);
    // The help page, the Help menu's pages (opened through `workspace`) and the information window.
    void attachInformationPages(QBInformationPages& pages, platform::Workspace& workspace);
    void endAttachedSheet();
    // Shows the file actions that apply to this many selected rows of the
    // column browser as its context menu.
    void popUpBrowserMenu(const QPoint& globalPosition, int selectedRows);
    // Edit > Select All and Copy follow what they would act on now.
    void refreshEditCommands() { mirrorMenus(); }

Q_SIGNALS:
    void toolbarActionTriggered(const QString& identifier);
    // The loading sheet's Stop button.
    void stopCopyingRequested();
    // Space, and Backspace or Delete, pressed anywhere in the window but a
    // text field or the left pane.
    void openKeyPressed();
    void deleteKeyPressed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildToolBar();
    void buildMenus();
    void buildViews();
    void buildStatusLine();
    void mirrorToolbar();
    void mirrorMenus();
    void mirrorLoadingSheet();
    void mirrorStatus();
    void showViewWidget(QBView view);
    void applySplit(int leftPaneWidth);
    // Brings the frame within the area its screen leaves to windows: smaller
    // where it is larger, moved in where it reaches out.
    void fitOnScreen();
    void saveFrame();
    bool keyDown(QObject* receiver, const QKeyEvent& event);
    // Whether Select All or Copy has something to act on now (the focused
    // text field or table, else the view shown); `perform` also acts.
    bool editCommand(QBInterfaceHandler::MenuItem item, bool perform);

    QBInterfaceHandler& m_handler;
    platform::UserDefaults& m_defaults;
    QString m_frameName;

    QToolBar* m_toolBar = nullptr;
    std::map<QString, QAction*> m_toolbarActions;
    QLineEdit* m_searchField = nullptr;
    std::map<QBInterfaceHandler::MenuItem, QAction*> m_menuActions;
    QSplitter* m_splitter = nullptr;
    QTreeView* m_leftPane = nullptr;
    QStackedWidget* m_views = nullptr;
    std::map<QBView, QWidget*> m_viewWidgets;
    DetectionView* m_detectionView = nullptr;
    QLabel* m_statusText = nullptr;
    QLabel* m_freeSpace = nullptr;
    QToolButton* m_freeSpaceInfo = nullptr;
    QProgressBar* m_spinner = nullptr;
    QBCopyStepsWindow* m_loadingSheet = nullptr;
    NameSheet* m_nameSheet = nullptr;
    QTextBrowser* m_helpView = nullptr;
    QMenu* m_helpMenu = nullptr;
    QBInfoWindow* m_infoWindow = nullptr;
};
