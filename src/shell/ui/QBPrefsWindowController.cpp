#include "QBPrefsWindowController.h"

#include "SRVDToolKit/LocalizationManager.h"
#include "platform/AlertPresenter.h"
#include "platform/UserDefaults.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
constexpr int kPaneWidth = 520;
const char* const kBoundKey = "boundKey";

using Group = std::pair<const char*, std::vector<std::pair<const char*, const char*>>>;

const std::vector<Group> kGeneral = {
    {"Device",
     {{"autoBackup", "Back up the device each time it connects"},
      {"turnOffiTunesAutoBackup", "Turn off the media player's automatic backups"},
      {"displaySyncInProgressMessage", "Tell me when the device is syncing"},
      {"allowSendingDebugInfo", "Send error reports to help improve Quenbar"}}},
    {"Media library",
     {{"copyToFolderOrganizeIntoArtist", "Copy tracks into a folder per artist"},
      {"copyToFolderOrganizeIntoAlbum", "Copy tracks into a folder per album"},
      {"importPlaylists", "Import playlists"},
      {"importRatings", "Import ratings"},
      {"importPlaycounts", "Import play counts"},
      {"importSkips", "Import skip counts"},
      {"importLastPlayed", "Import last played dates"}}},
};
const std::vector<Group> kViewing = {
    {"Window",
     {{"showLeftPane", "Show the left pane"},
      {"showToolBar", "Show the toolbar"},
      {"showFileSystemOnLeftPane", "Show the file system in the left pane"}}},
    {"Files and apps",
     {{"showAllApps", "List every app, also those that share no documents"},
      {"showRootForApps", "Open apps at the top of their container, not in Documents"},
      {"showHiddenFiles", "Show hidden files"}}},
    {"Media library columns",
     {{"showGenreBrowserColumn", "Genre"}, {"showArtistBrowserColumn", "Artist"}, {"showAlbumBrowserColumn", "Album"}}},
};
const std::vector<Group> kAdvanced = {
    {"Warnings",
     {{"displayAlertForDeletingItem", "Confirm before deleting items"},
      {"showAlertForMediaPartition", "Warn before opening the media partition or the root file system"},
      {"showAlertForiCloudInFinder", "Tell me before an iCloud folder opens in the file manager"},
      {"displayAlertForLoadingContent", "Tell me before personal data is loaded from a backup"},
      {"displayAlertForRefreshingBackup", "Tell me before the backup is refreshed"}}},
    {"This window", {{"fade", "Cross-fade between panes (hold Shift to slow it down)"}}},
};

const char* const kWarningKeys[] = {"displayAlertForDeletingItem", "showAlertForMediaPartition",
                                    "showAlertForiCloudInFinder", "displayAlertForLoadingContent",
                                    "displayAlertForRefreshingBackup"};
} // namespace

QBPrefsWindowController::QBPrefsWindowController(Services services, QWidget* parent)
    : QDialog(parent), m_services(std::move(services))
{
    setWindowModality(Qt::ApplicationModal);
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("PWPreferencesToolbar"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolbar->toggleViewAction()->setVisible(false);
    m_toolbarGroup = new QActionGroup(this);
    m_toolbarGroup->setExclusive(true);
    m_contentSubview = new QWidget(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolbar);
    layout->addWidget(m_contentSubview, 1);

    auto* resets = new QWidget(this);
    auto* resetLayout = new QHBoxLayout(resets);
    resetLayout->setContentsMargins(0, 0, 0, 0);
    auto* resetWarnings = new QPushButton(localized("Reset Warnings"), resets);
    auto* resetAllButton = new QPushButton(localized("Reset All..."), resets);
    resetLayout->addWidget(resetWarnings);
    resetLayout->addWidget(resetAllButton);
    resetLayout->addStretch(1);
    connect(resetWarnings, &QPushButton::clicked, this, [this] { resetMessagesAndWarnings(); });
    connect(resetAllButton, &QPushButton::clicked, this, [this] { resetAll(); });

    m_generalPreferenceView = makePane(kGeneral);
    m_viewOptions = makePane(kViewing);
    m_advancedPreferenceView = makePane(kAdvanced, resets);
    // Closing the window by its frame or Escape is Cancel.
    connect(this, &QDialog::rejected, this, [this] { m_services.cancel(); });
}

QString QBPrefsWindowController::localized(const char* text)
{
    return SRVD::LocalizationManager::sharedInstance().localizedStringForClass(&staticMetaObject,
                                                                               QString::fromUtf8(text));
}

int QBPrefsWindowController::crossFadeDuration(bool shiftSlowsAnimation, bool shiftHeld)
{
    return shiftSlowsAnimation && shiftHeld ? 1250 : 250;
}

QWidget* QBPrefsWindowController::makePane(const std::vector<Group>& groups, QWidget* extra)
{
    auto* pane = new QWidget(m_contentSubview);
    pane->hide();
    auto* layout = new QVBoxLayout(pane);
    for (const auto& [title, boxes] : groups) {
        auto* group = new QGroupBox(localized(title), pane);
        auto* groupLayout = new QVBoxLayout(group);
        for (const auto& [key, label] : boxes) {
            auto* box = new QCheckBox(localized(label), group);
            box->setProperty(kBoundKey, QString::fromLatin1(key));
            connect(box, &QCheckBox::clicked, this,
                    [this, key = QString::fromLatin1(key)](bool on) { storeBool(key, on); });
            groupLayout->addWidget(box);
        }
        layout->addWidget(group);
    }
    if (extra)
        layout->addWidget(extra);
    layout->addStretch(1);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(localized("Cancel"), pane);
    auto* save = new QPushButton(localized("Save"), pane);
    save->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    layout->addLayout(buttons);
    m_cancelButtons.push_back(cancel);
    m_saveButtons.push_back(save);
    pane->resize(kPaneWidth, pane->sizeHint().height());
    return pane;
}

void QBPrefsWindowController::storeBool(const QString& key, bool value)
{
    if (!m_services.defaults.setBool(key, value))
        reportWriteFailure();
}

void QBPrefsWindowController::reportWriteFailure()
{
    platform::AlertRequest alert;
    alert.style = platform::AlertRequest::Style::Critical;
    alert.messageText = localized("There was an Error Saving Preferences");
    alert.informativeText = m_services.defaults.lastError();
    alert.buttons = {localized("OK")};
    m_services.alerts.runModal(alert);
}

void QBPrefsWindowController::refreshCheckBoxes()
{
    for (QCheckBox* box : findChildren<QCheckBox*>()) {
        const QString key = box->property(kBoundKey).toString();
        if (!key.isEmpty())
            box->setChecked(m_services.defaults.boolForKey(key));
    }
}

void QBPrefsWindowController::showModal()
{
    showWindow();
    open();
}

void QBPrefsWindowController::close()
{
    // Not reject(): that is the window's own Cancel.
    QDialog::done(QDialog::Accepted);
}

void QBPrefsWindowController::showWindow()
{
    m_toolbarIdentifiers.clear();
    m_toolbarViews.clear();
    for (const auto& [identifier, item] : m_toolbarItems)
        item->deleteLater();
    m_toolbarItems.clear();
    m_toolbar->clear();
    setupToolbar();
    Q_ASSERT_X(!m_toolbarIdentifiers.isEmpty(), "showWindow", "No items were added to the toolbar in -setupToolbar.");
    m_toolbarItems.at(m_toolbarIdentifiers.first())->setChecked(true);
    for (QPushButton* save : m_saveButtons) {
        save->disconnect(this);
        connect(save, &QPushButton::clicked, this, [this] { m_services.save(); });
    }
    for (QPushButton* cancel : m_cancelButtons) {
        cancel->disconnect(this);
        connect(cancel, &QPushButton::clicked, this, [this] { m_services.cancel(); });
    }
    refreshCheckBoxes();
    displayViewForIdentifier(m_toolbarIdentifiers.first(), false);
}

void QBPrefsWindowController::setupToolbar()
{
    addView(m_generalPreferenceView, QStringLiteral("General"), style()->standardIcon(QStyle::SP_ComputerIcon));
    addView(m_viewOptions, QStringLiteral("Viewing"), style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    addView(m_advancedPreferenceView, QStringLiteral("Advanced"), style()->standardIcon(QStyle::SP_FileDialogInfoView));
    // Neither has a factory value: both are off until the user sets them.
    m_crossFade = m_services.defaults.boolForKey(QStringLiteral("fade"));
    m_shiftSlowsAnimation = m_services.defaults.boolForKey(QStringLiteral("shiftSlowsAnimation"));
}

void QBPrefsWindowController::addView(QWidget* view, const QString& label, const QIcon& image)
{
    Q_ASSERT_X(view, "addView", "Attempted to add a nil view when calling -addView:label:image:.");
    const QString& identifier = label;
    m_toolbarIdentifiers << identifier;
    m_toolbarViews[identifier] = view;
    auto* item = new QAction(image, localized(label.toUtf8().constData()), m_toolbarGroup);
    item->setObjectName(identifier);
    item->setCheckable(true);
    connect(item, &QAction::triggered, this, [this, item] { toggleActivePreferenceView(item); });
    m_toolbarItems[identifier] = item;
    m_toolbar->addAction(item);
}

QWidget* QBPrefsWindowController::viewForIdentifier(const QString& identifier) const
{
    const auto found = m_toolbarViews.find(identifier);
    return found == m_toolbarViews.end() ? nullptr : found->second;
}

void QBPrefsWindowController::toggleActivePreferenceView(QAction* item)
{
    displayViewForIdentifier(item->objectName(), true);
}

void QBPrefsWindowController::displayViewForIdentifier(const QString& identifier, bool animate)
{
    QWidget* newView = viewForIdentifier(identifier);
    if (!newView)
        return;
    QWidget* oldView = shownView();
    for (QWidget* other : m_subviews)
        if (other != oldView)
            other->hide();
    m_subviews.assign(oldView ? 1 : 0, oldView);
    if (newView == oldView)
        return;
    newView->move(0, 0);
    m_subviews.push_back(newView);
    newView->setFocus();
    if (animate && m_crossFade && oldView) {
        crossFadeView(oldView, newView);
    } else {
        if (oldView)
            oldView->hide();
        m_subviews.assign(1, newView);
        newView->setGraphicsEffect(nullptr);
        newView->show();
        setGeometry(frameForView(newView));
    }
    setWindowTitle(m_toolbarItems.at(identifier)->text());
}

QRect QBPrefsWindowController::frameForView(const QWidget* view) const
{
    const int chrome = m_toolbar->sizeHint().height();
    return QRect(geometry().topLeft(), QSize(view->width(), view->height() + chrome));
}

void QBPrefsWindowController::crossFadeView(QWidget* oldView, QWidget* newView)
{
    if (m_viewAnimation)
        m_viewAnimation->stop();
    const bool shiftHeld = QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
    const int duration = crossFadeDuration(m_shiftSlowsAnimation, shiftHeld);
    auto* group = new QParallelAnimationGroup(this);
    auto fade = [group, duration](QWidget* view, qreal from, qreal to) {
        auto* effect = new QGraphicsOpacityEffect(view);
        effect->setOpacity(from);
        view->setGraphicsEffect(effect);
        auto* animation = new QPropertyAnimation(effect, "opacity", group);
        animation->setDuration(duration);
        animation->setStartValue(from);
        animation->setEndValue(to);
        animation->setEasingCurve(QEasingCurve::InOutQuad);
        group->addAnimation(animation);
    };
    fade(oldView, 1.0, 0.0);
    newView->show();
    fade(newView, 0.0, 1.0);
    auto* frame = new QPropertyAnimation(this, "geometry", group);
    frame->setDuration(duration);
    frame->setStartValue(geometry());
    frame->setEndValue(frameForView(newView));
    frame->setEasingCurve(QEasingCurve::InOutQuad);
    group->addAnimation(frame);
    connect(group, &QAbstractAnimation::finished, this, [this] { animationDidEnd(); });
    m_viewAnimation = group;
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void QBPrefsWindowController::animationDidEnd()
{
    QWidget* top = shownView();
    for (QWidget* view : m_subviews)
        if (view != top)
            view->hide();
    m_subviews.assign(top ? 1 : 0, top);
    if (top)
        top->setGraphicsEffect(nullptr);
    if (QWidget* focus = focusWidget())
        focus->clearFocus();
}

void QBPrefsWindowController::informational(const char* message, const char* informative)
{
    platform::AlertRequest alert;
    alert.style = platform::AlertRequest::Style::Informational;
    alert.messageText = localized(message);
    alert.informativeText = localized(informative);
    alert.buttons = {localized("OK")};
    m_services.alerts.runModal(alert);
}

void QBPrefsWindowController::resetMessagesAndWarnings()
{
    for (const char* key : kWarningKeys)
        storeBool(QLatin1String(key), true);
    refreshCheckBoxes();
    informational("Reset Confirmed", "All dialog messages and warnings have been reset !");
}

void QBPrefsWindowController::resetAll()
{
    platform::AlertRequest question;
    question.style = platform::AlertRequest::Style::Warning;
    question.messageText = localized("Reset All");
    question.informativeText = localized("Quenbar will return to the state it had when it was first installed: all "
                                         "your preferences, shortcuts and saved locations will be lost.");
    question.buttons = {localized("YES"), localized("Cancel")};
    if (m_services.alerts.runModal(question).button != 0)
        return;
    // The empty settings replace the old file whole; a failure keeps it.
    const bool emptied = m_services.defaults.removeAllObjects();
    if (m_services.setFactoryDefault)
        m_services.setFactoryDefault();
    if (m_services.clearCaches)
        m_services.clearCaches();
    refreshCheckBoxes();
    if (!emptied) {
        reportWriteFailure();
        return;
    }
    informational("Reset All", "Quenbar has now been reset to a factory default state.");
}
