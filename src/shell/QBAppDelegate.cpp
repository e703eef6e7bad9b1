/*
 * Handles what happens around the life of the main window: settings get their starting values on
 * construction, timed checks begin when the window is loaded, and the last place browsed is stored
 * on the way out. Delayed work goes through the dispatcher as callbacks that hold this object's
 * pointer, so the delegate has to outlive them. The host is set separately and may be null, in
 * which case the steps that touch the window are skipped. The connectivity result is built in two
 * stages, an answer stored by the fetch and a judgement made later by a timer, tied together by a
 * probe number.
 */
#include "QBAppDelegate.h"

#include "AppDelegateHost.h"
#include "uibase/MakerWebService.h"

#include "SRVDToolKit/LocalizationManager.h"
#include "SRVDToolKit/PropertyListFile.h"
#include "platform/AlertPresenter.h"
#include "platform/Dispatcher.h"
#include "platform/Paths.h"
#include "platform/PlistVariant.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"

#include <QFile>
#include <QRegularExpression>
#include <QVariantMap>

#include <utility>

namespace {
// Counted from the start of a probe, so a page that arrives after 6000 ms comes too late for that
// probe's judgement.
constexpr int kProbeJudgedAfterMs = 5000;
constexpr int kVersionGateAfterMs = 1000;
constexpr int kLeftPaneAfterMs = 100;
const QString kRequiredPlayerVersion = QStringLiteral("10.5");

// The factory values, in the order they are written.
const std::pair<const char*, bool> kFactoryDefaults[] = {
    {"veryFirstLaunch", true},
    {"showLeftPane", true},
    {"showToolBar", true},
    {"showAllApps", false},
    {"displayAlertForDeletingItem", true},
    {"showAlertForMediaPartition", true},
    {"showAlertForiCloudInFinder", true},
    {"showRootForApps", false},
    {"allowSendingDebugInfo", true},
    {"displaySyncInProgressMessage", false},
    {"showHiddenFiles", false},
    {"displayAlertForLoadingContent", true},
    {"dontShowBuyBrevletWindow", false},
    {"dontShowBuyLintoraWindow", false},
    {"dontShowBuyNodalixWindow", false},
    {"autoBackup", false},
    {"turnOffiTunesAutoBackup", false},
    {"importPlaylists", true},
    {"importRatings", true},
    {"importPlaycounts", true},
    {"importSkips", true},
    {"importLastPlayed", true},
    {"copyToFolderOrganizeIntoArtist", true},
    {"copyToFolderOrganizeIntoAlbum", true},
    {"showGenreBrowserColumn", true},
    {"showArtistBrowserColumn", true},
    {"showAlbumBrowserColumn", true},
    {"showFileSystemOnLeftPane", true},
    {"displayAlertForRefreshingBackup", true},
};

// Which kinds a media copy takes; written together, and only when the first is absent.
const char* const kCopyKindGroup[] = {"CopyIpodMusic", "CopyMovies",     "CopyTvShows",  "CopyPodCasts",
                                      "CopyiTunesU",   "CopyAudioBooks", "CopyPlaylists"};
} // namespace

QBAppDelegate::QBAppDelegate(Services services) : m_services(std::move(services))
{
    setFactoryDefault();
}

// Collects only the keys that have no value yet and registers them in one call, so a choice the
// user has stored is left alone. With nothing absent, the settings are not touched at all. Running
// it again is harmless for keys that are present by then.
void QBAppDelegate::setFactoryDefault()
{
    QVariantMap absent;
    platform::UserDefaults& defaults = m_services.defaults;
    for (const auto& [key, value] : kFactoryDefaults)
        if (!defaults.hasKey(QLatin1String(key)))
            absent.insert(QLatin1String(key), value);
    if (!defaults.hasKey(QLatin1String(kCopyKindGroup[0])))
        for (const char* key : kCopyKindGroup)
            absent.insert(QLatin1String(key), true);
    if (!absent.isEmpty())
        defaults.registerFactoryValues(absent);
}

void QBAppDelegate::awakeFromNib()
{
    // Clears the previous verdict before a new probe starts. Until the probe is judged,
    // connectionWasChecked() is false and canConnect() being false means "not known yet", not
    // "offline".
    m_connectionWasChecked = false;
    m_canConnect = false;
    checkForConnectionStart();
    m_services.dispatcher.after(kVersionGateAfterMs, [this] { checkForiTunesVersion(); });
    if (m_host)
        m_host->setFrameAutosaveName(QStringLiteral("mainWindow"));
}

void QBAppDelegate::applicationDidFinishLaunching()
{
    const QString settingsProblem = m_services.defaults.startupProblem();
    if (!settingsProblem.isEmpty())
        m_services.dispatcher.post([this, settingsProblem] { tellSettingsWereReset(settingsProblem); });
    // The setting is read now and carried into the callback by value, so a change made during the
    // delay does not affect this first layout. The host is tested inside the callback because it
    // may be set or cleared in the meantime.
    const bool show = m_services.defaults.boolForKey(QStringLiteral("showLeftPane"));
    m_services.dispatcher.after(kLeftPaneAfterMs, [this, show] {
        if (!m_host)
            return;
        if (show)
            m_host->expandSplitView();
        else
            m_host->collapseSplitView();
    });
}

bool QBAppDelegate::applicationShouldTerminateAfterLastWindowClosed()
{
    // Saves here as well as in applicationWillTerminate. If the browser has no place to report by
    // the second call, that call returns early and the position written here stays.
    savePathToPrefs();
    return true;
}

void QBAppDelegate::applicationWillTerminate()
{
    savePathToPrefs();
    if (m_host)
        m_host->endAttachedSheet();
}

void QBAppDelegate::savePathToPrefs()
{
    // A missing device, path or title leaves the earlier "lastPosition" in place; it is never
    // replaced by a partial one. The four values are written as one map, so they belong to the
    // same moment.
    if (!m_host || !m_host->isDeviceConnected())
        return;
    const std::optional<QString> path = m_host->browserPath();
    const std::optional<QString> title = m_host->selectedLeftPaneTitle();
    if (!path || !title)
        return;
    const QVariantMap position = {
        {QStringLiteral("partition"), qint64(m_host->rootPartition())},
        {QStringLiteral("path"), *path},
        {QStringLiteral("App"), *title},
        {QStringLiteral("isBookMark"), qint64(m_host->isBookMark() ? 1 : 0)},
    };
    m_services.defaults.setObject(QStringLiteral("lastPosition"), position);
}

void QBAppDelegate::checkForConnectionStart()
{
    // The new number makes earlier probes stale. If probe 1 starts at 0 s and probe 2 at 3 s, the
    // timer at 5 s finds 1 != 2 and returns, and the one at 8 s judges probe 2. The stored page is
    // dropped at the same time, so an old answer cannot count for the new probe. Without a web
    // service nothing fills it again and the probe is judged as failed.
    const unsigned probe = ++m_probe;
    m_theConnection.reset();
    if (m_services.webService) {
        m_services.webService->fetchTestConnectionPage([this, probe](std::optional<QString> page) {
            // Only the latest probe's answer counts; a late one is kept for the next judgement.
            if (probe == m_probe)
                m_theConnection = std::move(page);
        });
    }
    m_services.dispatcher.after(kProbeJudgedAfterMs, [this, probe] { killCheckForConnectionThread(probe); });
}

void QBAppDelegate::killCheckForConnectionThread(unsigned probe)
{
    if (probe != m_probe)
        return; // a newer probe has started and will be judged in its turn
    // Any page counts as a connection, whatever its text. One that arrives after this point still
    // fills m_theConnection, but m_canConnect keeps the value decided here.
    m_canConnect = m_theConnection.has_value();
    m_connectionWasChecked = true;
}

QString QBAppDelegate::mediaPlayerVersion(const QString& infoPlistPath)
{
    // A file that can't be read gives a null list, and a list without the key gives an empty
    // string. Both end as "0", which compares below any required version above zero, so the gate
    // treats a missing player like an outdated one.
    platform::PlistPtr info = SRVD::readPropertyListFromFile(QFile::encodeName(infoPlistPath).constData(), nullptr);
    const QString version =
        info ? platform::plistToVariant(info.get()).toMap().value(QStringLiteral("CFBundleVersion")).toString()
             : QString();
    return version.isEmpty() ? QStringLiteral("0") : version;
}

int QBAppDelegate::compareVersions(const QString& a, const QString& b)
{
    // Leading numeric components only: "10.4.1b2" compares as 10.4.1.
    static const QRegularExpression leading(QStringLiteral("^\\s*(\\d+(?:\\.\\d+)*)"));
    // Text that does not start with a number gives an empty list, which then compares as all
    // zeros.
    auto components = [](const QString& text) {
        QList<qint64> parts;
        const QRegularExpressionMatch match = leading.match(text);
        if (match.hasMatch())
            for (const QString& part : match.captured(1).split(QLatin1Char('.')))
                parts << part.toLongLong();
        return parts;
    };
    const QList<qint64> left = components(a), right = components(b);
    // Runs to the longer list and reads missing components as 0, so "10.5" equals "10.5.0". For
    // "10.4.1" against "10.5" the first parts are equal, then 4 < 5 gives -1 and the trailing 1 is
    // not looked at. Numbers are compared, not text, so "10.10" is above "10.5".
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const qint64 l = i < left.size() ? left[i] : 0;
        const qint64 r = i < right.size() ? right[i] : 0;
        if (l != r)
            return l < r ? -1 : 1;
    }
    return 0;
}

QUrl QBAppDelegate::mediaPlayerDownloadPage()
{
    // A page of our own on where to get the player: no download server answers this program.
    return QUrl::fromLocalFile(QString::fromStdString(platform::Paths::resource("help/media-player.html")));
}

void QBAppDelegate::tellSettingsWereReset(const QString& problem)
{
    platform::AlertRequest alert;
    alert.style = platform::AlertRequest::Style::Warning;
    alert.messageText = QStringLiteral("Your settings have been reset");
    alert.informativeText = problem + QStringLiteral("\nQuenbar starts with its original settings.");
    alert.buttons = {QStringLiteral("OK")};
    m_services.alerts.runModal(alert);
}

void QBAppDelegate::checkForiTunesVersion()
{
    if (compareVersions(mediaPlayerVersion(m_services.mediaPlayerInfoPath), kRequiredPlayerVersion) >= 0)
        return;
    auto tr = [](const char* text) {
        return SRVD::LocalizationManager::sharedInstance().localizedStringForClass(&QBAppDelegate::staticMetaObject,
                                                                                   QString::fromUtf8(text));
    };
    platform::AlertRequest alert;
    alert.style = platform::AlertRequest::Style::Critical;
    alert.messageText = tr("Quenbar needs the latest iTunes version");
    alert.informativeText = tr("Please install or upgrade iTunes if applicable.") +
                            QStringLiteral("\n(%1)").arg(mediaPlayerDownloadPage().toString());
    alert.buttons = {tr("OK"), tr("Download iTunes")};
    // Buttons are counted from 0 in the order listed above, so 1 is "Download iTunes". With "OK"
    // the program goes on running with the player it found.
    if (m_services.alerts.runModal(alert).button != 1)
        return;
    // The page is opened before the program is told to end; after terminate() there may be no
    // chance to do it.
    m_services.workspace.openURL(mediaPlayerDownloadPage());
    if (m_services.terminate)
        m_services.terminate();
}
