#include "QBWindow.h"

#include "DetectionView.h"
#include "KeyboardFocusKeeper.h"
#include "NameSheet.h"
#include "QBCopyStepsWindow.h"
#include "QBInfoWindow.h"

#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "uibase/EditTarget.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QShowEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTextBrowser>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QWidgetAction>

#include <algorithm>
#include <climits>
#include <tuple>

using MenuItem = QBInterfaceHandler::MenuItem;

namespace {
const QString kFlexibleSpace = QStringLiteral("NSToolbarFlexibleSpaceItem");
const QString kSearchItem = QStringLiteral("Search");

struct ToolbarItem {
    const char* identifier;
    const char* label;
    QStyle::StandardPixmap icon;
};
const ToolbarItem kToolbarItems[] = {
    {"Refresh", "Refresh", QStyle::SP_BrowserReload},
    {"CopyToComputer", "Copy to Computer", QStyle::SP_ArrowDown},
    {"CopyToDevice", "Copy to Device", QStyle::SP_ArrowUp},
    {"CreateFolder", "New Folder", QStyle::SP_FileDialogNewFolder},
    {"Delete", "Delete", QStyle::SP_TrashIcon},
    {"Help", "Help", QStyle::SP_DialogHelpButton},
};

QString frameKey(const QString& name)
{
    return QStringLiteral("Frame %1").arg(name);
}

// Where typing goes: there Space and Backspace are text.
bool takesText(const QWidget* widget)
{
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->isEditable();
    if (const auto* edit = qobject_cast<const QTextEdit*>(widget))
        return !edit->isReadOnly();
    if (const auto* edit = qobject_cast<const QPlainTextEdit*>(widget))
        return !edit->isReadOnly();
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget);
}
} // namespace

QBWindow::QBWindow(QBInterfaceHandler& handler, platform::UserDefaults& defaults, QWidget* parent)
    : QMainWindow(parent), m_handler(handler), m_defaults(defaults)
{
    setWindowTitle(QStringLiteral("Quenbar"));
    buildToolBar();
    buildMenus();
    buildViews();
    buildStatusLine();
    resize(1000, 640);
    fitOnScreen();

    m_loadingSheet = new QBCopyStepsWindow(this);
    connect(m_loadingSheet, &QBCopyStepsWindow::stopRequested, this, &QBWindow::stopCopyingRequested);
    m_nameSheet = new NameSheet(this);

    connect(&m_handler, &QBInterfaceHandler::toolbarChanged, this, &QBWindow::mirrorToolbar);
    connect(&m_handler, &QBInterfaceHandler::menusChanged, this, &QBWindow::mirrorMenus);
    connect(&m_handler, &QBInterfaceHandler::viewChanged, this, &QBWindow::showViewWidget);
    connect(&m_handler, &QBInterfaceHandler::loadingSheetChanged, this, &QBWindow::mirrorLoadingSheet);
    connect(&m_handler, &QBInterfaceHandler::statusChanged, this, &QBWindow::mirrorStatus);
    connect(&m_handler, &QBInterfaceHandler::spinnerChanged, m_spinner, &QWidget::setVisible);
    connect(&m_handler, &QBInterfaceHandler::splitRequested, this, &QBWindow::applySplit);
    connect(&m_handler, &QBInterfaceHandler::inputSheetRequested, m_nameSheet, &NameSheet::openWithTitle);
    connect(&m_handler, &QBInterfaceHandler::inputSheetClosed, m_nameSheet, &NameSheet::end);
    connect(&m_handler, &QBInterfaceHandler::searchTextChanged, m_searchField, &QLineEdit::setText);
    connect(&m_handler, &QBInterfaceHandler::detectionViewFadeIn, m_detectionView, &DetectionView::fadeIn);
    connect(&m_handler, &QBInterfaceHandler::resizeIndicatorShown, this,
            [this](bool shown) { statusBar()->setSizeGripEnabled(shown); });

    mirrorToolbar();
    mirrorMenus();
    mirrorStatus();
    showViewWidget(m_handler.currentView());
    // The window's own keys come before its views', which would take Space for selecting.
    qApp->installEventFilter(this);
    new KeyboardFocusKeeper(*this);
}

QBWindow::~QBWindow()
{
    // The focus moves while the child widgets go, after this window's own members.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

void QBWindow::buildToolBar()
{
    m_toolBar = new QToolBar(QStringLiteral("Toolbar"), this);
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolBar->toggleViewAction()->setVisible(false); // no customisation
    setContextMenuPolicy(Qt::NoContextMenu);
    addToolBar(m_toolBar);

    for (const ToolbarItem& item : kToolbarItems) {
        const QString identifier = QString::fromLatin1(item.identifier);
        auto* action = new QAction(style()->standardIcon(item.icon), QString::fromLatin1(item.label), this);
        action->setObjectName(identifier);
        connect(action, &QAction::triggered, this, [this, identifier] {
            if (identifier == QLatin1String("Help"))
                m_handler.showView(QBView::Help);
            Q_EMIT toolbarActionTriggered(identifier);
        });
        m_toolbarActions[identifier] = action;
    }
    auto* spacer = new QWidget(this);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* spacerAction = new QWidgetAction(this);
    spacerAction->setDefaultWidget(spacer);
    m_toolbarActions[kFlexibleSpace] = spacerAction;

    m_searchField = new QLineEdit(this);
    m_searchField->setPlaceholderText(QStringLiteral("Search"));
    m_searchField->setClearButtonEnabled(true);
    m_searchField->setMaximumWidth(220);
    auto* searchAction = new QWidgetAction(this);
    searchAction->setDefaultWidget(m_searchField);
    m_toolbarActions[kSearchItem] = searchAction;
    connect(m_searchField, &QLineEdit::textEdited, &m_handler, &QBInterfaceHandler::controlTextDidChange);
}

void QBWindow::buildMenus()
{
    auto add = [this](QMenu* menu, MenuItem item, const QString& title, const QKeySequence& shortcut = {}) {
        QAction* action = menu->addAction(title);
        if (!shortcut.isEmpty())
            action->setShortcut(shortcut);
        m_menuActions[item] = action;
        return action;
    };
    QMenu* application = menuBar()->addMenu(QStringLiteral("Quenbar"));
    add(application, MenuItem::ShowPrefs, QStringLiteral("Preferences..."), QKeySequence::Preferences);
    application->addSeparator();
    connect(application->addAction(QStringLiteral("Quit Quenbar"), QKeySequence::Quit), &QAction::triggered, this,
            &QWidget::close);

    QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
    add(file, MenuItem::Open, QStringLiteral("Open"), QKeySequence::Open);
    add(file, MenuItem::GetInfo, QStringLiteral("Get Info"), QKeySequence(QStringLiteral("Ctrl+I")));
    file->addSeparator();
    add(file, MenuItem::NewFolder, QStringLiteral("New Folder"), QKeySequence(QStringLiteral("Ctrl+Shift+N")));
    add(file, MenuItem::AddShortCut, QStringLiteral("Add Shortcut"), QKeySequence(QStringLiteral("Ctrl+D")));
    add(file, MenuItem::Rename, QStringLiteral("Rename"), QKeySequence(Qt::Key_F2));
    // The Delete key itself is the window's (see keyDown): the menu only shows it.
    QAction* deleteItem = add(file, MenuItem::Delete, QStringLiteral("Delete"), QKeySequence(Qt::Key_Delete));
    deleteItem->setShortcutContext(Qt::WidgetShortcut);
    file->addSeparator();
    add(file, MenuItem::CopyToMac, QStringLiteral("Copy to Computer"));
    add(file, MenuItem::Refresh, QStringLiteral("Refresh"), QKeySequence::Refresh);
    add(file, MenuItem::CopySelectionToPlayer, QStringLiteral("Copy Selection to Media Player"));

    QMenu* edit = menuBar()->addMenu(QStringLiteral("Edit"));
    add(edit, MenuItem::UndoMove, QStringLiteral("Undo Move"), QKeySequence::Undo);
    edit->addSeparator();
    for (const auto& [item, title, keys] :
         {std::tuple{MenuItem::Copy, QStringLiteral("Copy"), QKeySequence::Copy},
          std::tuple{MenuItem::SelectAll, QStringLiteral("Select All"), QKeySequence::SelectAll}})
        connect(add(edit, item, title, keys), &QAction::triggered, this,
                [this, item = item] { editCommand(item, true); });
    connect(edit, &QMenu::aboutToShow, this, &QBWindow::mirrorMenus);
    connect(qApp, &QApplication::focusChanged, this, &QBWindow::mirrorMenus);

    QMenu* view = menuBar()->addMenu(QStringLiteral("View"));
    QAction* showToolBar = add(view, MenuItem::ShowToolBar, QStringLiteral("Show Toolbar"));
    showToolBar->setCheckable(true);
    connect(showToolBar, &QAction::triggered, this, [this](bool on) {
        m_defaults.setBool(QStringLiteral("showToolBar"), on);
        m_handler.showToolBar();
    });
    QAction* showLeftPane = add(view, MenuItem::ShowLeftPane, QStringLiteral("Show Left Pane"));
    showLeftPane->setCheckable(true);
    // The item shows the pane's state before the click: on collapses, off expands.
    connect(showLeftPane, &QAction::triggered, this,
            [this](bool nowOn) { m_handler.collapseSplitViewFromMenuItem(!nowOn); });

    // Its items come with the information pages.
    m_helpMenu = menuBar()->addMenu(QStringLiteral("Help"));
}

void QBWindow::buildViews()
{
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_leftPane = new QTreeView(m_splitter);
    m_leftPane->setHeaderHidden(true);
    m_views = new QStackedWidget(m_splitter);
    m_splitter->addWidget(m_leftPane);
    m_splitter->addWidget(m_views);
    m_splitter->setCollapsible(0, true);
    m_splitter->setCollapsible(1, false);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({0, 1000});
    connect(m_splitter, &QSplitter::splitterMoved, this, [this](int position) {
        if (position == 0) {
            m_handler.setLeftPaneWidth(0);
            m_splitter->setHandleWidth(0);
            return;
        }
        const int constrained = QBInterfaceHandler::constrainSplitPosition(position, width());
        if (constrained != position)
            applySplit(constrained);
        else
            m_handler.setLeftPaneWidth(position);
    });

    m_detectionView = new DetectionView(this);
    setViewWidget(QBView::DetectionAlert, m_detectionView);
    // Its page and its links come with the information pages.
    m_helpView = new QTextBrowser(this);
    m_helpView->setOpenLinks(false);
    setViewWidget(QBView::Help, m_helpView);
    for (QBView view : {QBView::Browser, QBView::Sms, QBView::CallHistory, QBView::AddressBook, QBView::Notes,
                        QBView::VoiceMail, QBView::VoiceMemo, QBView::IPod, QBView::Camera, QBView::ICloudBrowser})
        setViewWidget(view, new QWidget(this));
    setCentralWidget(m_splitter);
    applySplit(0);
}

void QBWindow::buildStatusLine()
{
    m_statusText = new QLabel(this);
    m_spinner = new QProgressBar(this);
    m_spinner->setRange(0, 0);
    m_spinner->setMaximumWidth(60);
    m_spinner->setMaximumHeight(12);
    m_spinner->setVisible(false);
    m_freeSpace = new QLabel(this);
    m_freeSpaceInfo = new QToolButton(this);
    m_freeSpaceInfo->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
    m_freeSpaceInfo->setAutoRaise(true);
    statusBar()->addWidget(m_statusText, 1);
    statusBar()->addPermanentWidget(m_spinner);
    statusBar()->addPermanentWidget(m_freeSpace);
    statusBar()->addPermanentWidget(m_freeSpaceInfo);
}

void QBWindow::setViewWidget(QBView view, QWidget* widget)
{
    if (QWidget* old = m_viewWidgets[view]) {
        m_views->removeWidget(old);
        old->deleteLater();
    }
    m_viewWidgets[view] = widget;
    m_views->addWidget(widget);
    if (view == m_handler.currentView())
        m_views->setCurrentWidget(widget);
}

QWidget* QBWindow::viewWidget(QBView view) const
{
    const auto found = m_viewWidgets.find(view);
    return found == m_viewWidgets.end() ? nullptr : found->second;
}

QAction* QBWindow::toolbarAction(const QString& identifier) const
{
    const auto found = m_toolbarActions.find(identifier);
    return found == m_toolbarActions.end() ? nullptr : found->second;
}

QAction* QBWindow::menuAction(MenuItem item) const
{
    const auto found = m_menuActions.find(item);
    return found == m_menuActions.end() ? nullptr : found->second;
}

void QBWindow::mirrorToolbar()
{
    m_toolBar->clear();
    for (const QString& identifier : m_handler.toolbarItems()) {
        QAction* action = toolbarAction(identifier);
        action->setEnabled(m_handler.isToolbarItemEnabled(identifier));
        m_toolBar->addAction(action);
    }
    m_searchField->setEnabled(m_handler.isToolbarItemEnabled(kSearchItem));
    m_toolBar->setVisible(m_handler.isToolbarVisible());
    if (QAction* item = menuAction(MenuItem::ShowToolBar))
        item->setChecked(m_handler.isToolbarVisible());
}

void QBWindow::mirrorMenus()
{
    for (const auto& [item, action] : m_menuActions) {
        const bool edits = item == MenuItem::SelectAll || item == MenuItem::Copy;
        // An edit command with nothing to act on stays off, so that its keys
        // reach the widget that has the focus.
        action->setEnabled(m_handler.isMenuEnabled(item) && (!edits || editCommand(item, false)));
    }
}

bool QBWindow::editCommand(MenuItem item, bool perform)
{
    const bool selectAll = item == MenuItem::SelectAll;
    QWidget* focus = QApplication::focusWidget();
    if (auto* line = qobject_cast<QLineEdit*>(focus)) {
        const bool can = selectAll ? !line->text().isEmpty() : line->hasSelectedText();
        if (can && perform)
            selectAll ? line->selectAll() : line->copy();
        return can;
    }
    if (auto* text = qobject_cast<QTextEdit*>(focus)) {
        const bool can = selectAll ? !text->document()->isEmpty() : text->textCursor().hasSelection();
        if (can && perform)
            selectAll ? text->selectAll() : text->copy();
        return can;
    }
    QWidget* view = m_views ? m_views->currentWidget() : nullptr;
    auto* target = dynamic_cast<EditTarget*>(view);
    auto* table = qobject_cast<QAbstractItemView*>(focus);
    if (table && table->model() && !(target && view->isAncestorOf(table))) {
        const QItemSelectionModel* selection = table->selectionModel();
        const QAbstractItemView::SelectionMode mode = table->selectionMode();
        const bool can = selectAll ? (mode == QAbstractItemView::ExtendedSelection ||
                                      mode == QAbstractItemView::MultiSelection) &&
                                         table->model()->rowCount(table->rootIndex()) > 0
                                   : selection && selection->hasSelection();
        if (can) {
            if (perform && selectAll)
                table->selectAll();
            if (perform && !selectAll) {
                QStringList rows;
                for (const QModelIndex& row : selection->selectedRows())
                    rows << row.data().toString();
                QGuiApplication::clipboard()->setText(rows.join(QLatin1Char('\n')));
            }
            return true;
        }
    }
    if (!target)
        return false;
    const bool can = selectAll ? target->canSelectAll() : target->canCopy();
    if (can && perform)
        selectAll ? target->selectAll() : target->copy();
    return can;
}

void QBWindow::popUpBrowserMenu(const QPoint& globalPosition, int selectedRows)
{
    // Open, Copy to Computer, Get Info and Delete act on every selected row;
    // Rename and Add Shortcut on one; New Folder on the folder shown.
    struct Entry {
        MenuItem item;
        int fewest;
        int most;
    };
    const Entry entries[] = {{MenuItem::Open, 1, INT_MAX},      {MenuItem::CopyToMac, 1, INT_MAX},
                             {MenuItem::GetInfo, 1, INT_MAX},   {MenuItem::Rename, 1, 1},
                             {MenuItem::NewFolder, 0, INT_MAX}, {MenuItem::Delete, 1, INT_MAX},
                             {MenuItem::AddShortCut, 1, 1}};
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const Entry& entry : entries) {
        QAction* action = menuAction(entry.item);
        if (action && selectedRows >= entry.fewest && selectedRows <= entry.most)
            menu->addAction(action);
    }
    menu->popup(globalPosition);
}

void QBWindow::mirrorLoadingSheet()
{
    const QBInterfaceHandler::LoadingSheet& sheet = m_handler.loadingSheet();
    m_loadingSheet->setText(sheet.text);
    m_loadingSheet->setProgress(sheet.value, sheet.maximum, sheet.indeterminate && sheet.animating);
    m_loadingSheet->setStopButtonVisible(sheet.stopButtonVisible);
    if (sheet.shown && !m_loadingSheet->isVisible())
        m_loadingSheet->open();
    else if (!sheet.shown && m_loadingSheet->isVisible())
        m_loadingSheet->dismiss();
}

void QBWindow::mirrorStatus()
{
    const QBInterfaceHandler::StatusLine& status = m_handler.statusLine();
    m_statusText->setText(status.text);
    m_freeSpace->setText(status.freeSpace);
    m_freeSpace->setVisible(status.freeSpaceVisible);
    m_freeSpaceInfo->setVisible(status.infoButtonVisible);
}

void QBWindow::showViewWidget(QBView view)
{
    if (QWidget* widget = viewWidget(view))
        m_views->setCurrentWidget(widget);
}

void QBWindow::applySplit(int leftPaneWidth)
{
    const int total = std::max(m_splitter->width(), width());
    m_splitter->setHandleWidth(leftPaneWidth == 0 ? 0 : style()->pixelMetric(QStyle::PM_SplitterWidth));
    m_splitter->setSizes({leftPaneWidth, std::max(0, total - leftPaneWidth)});
    m_handler.setLeftPaneWidth(leftPaneWidth);
    if (QAction* item = menuAction(MenuItem::ShowLeftPane))
        item->setChecked(leftPaneWidth > 0);
}

void QBWindow::attachInformationPages(QBInformationPages& pages, platform::Workspace& workspace)
{
    struct HelpItem {
        const char* title;
        int tag;
    };
    const HelpItem items[] = {{"Quenbar Help", 10},
                              {nullptr, 0},
                              {"Quenbar on the Web", 0},
                              {"Getting Started", 11},
                              {"Sending Debugging Information", 4},
                              {"Free Space in the Media Player", 7},
                              {"Using the Device as a Disk", 9},
                              {"Sorvide Home Page", 1}};
    for (const HelpItem& item : items) {
        if (!item.title) {
            m_helpMenu->addSeparator();
            continue;
        }
        QAction* action = m_helpMenu->addAction(QString::fromLatin1(item.title));
        action->setData(item.tag);
        connect(action, &QAction::triggered, &pages, [&pages, tag = item.tag] { pages.showHelp(tag); });
    }
    m_helpMenu->actions().constFirst()->setShortcut(QKeySequence::HelpContents);
    connect(&pages, &QBInformationPages::helpViewRequested, this, [this] { m_handler.showView(QBView::Help); });

    // The help page is loaded when it is shown; its links leave it for the default browser.
    const auto setUpHelpWebView = [this, url = pages.helpScreen()] {
        if (m_helpView->source() != url)
            m_helpView->setSource(url);
    };
    connect(&m_handler, &QBInterfaceHandler::viewChanged, this, [setUpHelpWebView](QBView view) {
        if (view == QBView::Help)
            setUpHelpWebView();
    });
    if (m_handler.currentView() == QBView::Help)
        setUpHelpWebView();
    connect(m_helpView, &QTextBrowser::anchorClicked, this,
            [this, &workspace](const QUrl& link) { workspace.openURL(m_helpView->source().resolved(link)); });

    m_infoWindow = new QBInfoWindow(m_defaults, workspace, this);
    connect(&pages, &QBInformationPages::infoWindowRequested, m_infoWindow, &QBInfoWindow::showPage);
}

void QBWindow::setFrameAutosaveName(const QString& name)
{
    m_frameName = name;
    const QByteArray saved = QByteArray::fromBase64(m_defaults.stringForKey(frameKey(name)).toLatin1());
    if (!saved.isEmpty() && restoreGeometry(saved))
        fitOnScreen();
}

void QBWindow::fitOnScreen()
{
    const QScreen* shownOn = screen();
    if (!shownOn)
        return;
    const QRect inner = geometry();
    const QRect outer = frameGeometry();
    QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                   outer.bottom() - inner.bottom());
    // Until the window is shown its frame is not known: a title bar and a border, as the style draws them.
    if (frame.isNull()) {
        const int border = style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
        frame = QMargins(border, style()->pixelMetric(QStyle::PM_TitleBarHeight), border, border);
    }
    const QRect area = shownOn->availableGeometry().marginsRemoved(frame);
    QRect fitted(inner.topLeft(), inner.size().boundedTo(area.size()));
    // A window not placed yet is placed by the desktop.
    if (!testAttribute(Qt::WA_Moved)) {
        resize(fitted.size());
        return;
    }
    fitted.moveLeft(std::clamp(fitted.left(), area.left(), area.right() + 1 - fitted.width()));
    fitted.moveTop(std::clamp(fitted.top(), area.top(), area.bottom() + 1 - fitted.height()));
    if (fitted != inner)
        setGeometry(fitted);
}

void QBWindow::saveFrame()
{
    if (!m_frameName.isEmpty())
        m_defaults.setString(frameKey(m_frameName), QString::fromLatin1(saveGeometry().toBase64()));
}

void QBWindow::endAttachedSheet()
{
    for (QDialog* sheet : {static_cast<QDialog*>(m_loadingSheet), static_cast<QDialog*>(m_nameSheet)})
        if (sheet->isVisible())
            sheet->done(QDialog::Rejected);
}

void QBWindow::closeEvent(QCloseEvent* event)
{
    saveFrame();
    QMainWindow::closeEvent(event);
}

void QBWindow::showEvent(QShowEvent* event)
{
    // Shown, the window may know its real frame.
    if (!event->spontaneous())
        fitOnScreen();
    QMainWindow::showEvent(event);
}

bool QBWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress)
        return keyDown(watched, *static_cast<QKeyEvent*>(event));
    return QMainWindow::eventFilter(watched, event);
}

bool QBWindow::keyDown(QObject* receiver, const QKeyEvent& event)
{
    // Only keys meant for this window itself: not those of its sheets and
    // dialogs, of a text field, or of the left pane, which has keys of its own.
    const auto* widget = qobject_cast<const QWidget*>(receiver);
    if (!widget || widget->window() != this || QApplication::activeModalWidget())
        return false;
    const QWidget* focus = QApplication::focusWidget();
    if (takesText(focus) || (focus && (focus == m_leftPane || m_leftPane->isAncestorOf(focus))))
        return false;
    if (event.modifiers() & ~Qt::KeypadModifier)
        return false;
    switch (event.key()) {
    case Qt::Key_Space: Q_EMIT openKeyPressed(); return true;
    case Qt::Key_Backspace:
    case Qt::Key_Delete: Q_EMIT deleteKeyPressed(); return true;
    default: return false;
    }
}

void QBWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange) {
        auto* change = static_cast<QWindowStateChangeEvent*>(event);
        const bool wasFull = change->oldState() & Qt::WindowFullScreen;
        const bool isFull = windowState() & Qt::WindowFullScreen;
        if (!wasFull && isFull)
            m_handler.windowWillEnterFullScreen();
        else if (wasFull && !isFull)
            m_handler.windowDidExitFullScreen();
    }
    QMainWindow::changeEvent(event);
}
