#include "QBBrowserDataSource.h"

#include "BrowserDeviceModel.h"
#include "ColumnBrowser.h"
#include "DeviceTreeModel.h"
#include "LeftPaneModel.h"
#include "MainWindowRefresh.h"
#include "OutlineView.h"
#include "QBNodeInfo.h"
#include "QBOutlineViewDataSourceProtocol.h"
#include "StoredValue.h"
#include "device/model/QBPartition.h"
#include "uibase/ActionFailureReporter.h"

#include "device/model/ItemPaths.h"
#include "platform/AlertPresenter.h"
#include "platform/Dispatcher.h"
#include "platform/UserDefaults.h"
#include "platform/Workers.h"
#include "uibase/MainWindowServices.h"

#include <QPointer>

#include <system_error>

namespace {
const QString kLastPosition = QStringLiteral("lastPosition");
constexpr int kSaveAfterMs = 200;
constexpr int kRefreshAfterMs = 300;
} // namespace

QBBrowserDataSource::QBBrowserDataSource(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services))
{
    connect(&m_services.model, &DeviceTreeModel::deviceStoppedAnswering, this,
            &QBBrowserDataSource::deviceStoppedAnswering);
}

QBBrowserDataSource::~QBBrowserDataSource() = default;

std::optional<QBBrowserDataSource::LastPosition> QBBrowserDataSource::readLastPosition(const QVariant& stored)
{
    if (stored.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap entries = stored.toMap();
    const std::optional<qint64> partition = StoredValue::integer(entries.value(QStringLiteral("partition")));
    const QVariant path = entries.value(QStringLiteral("path"));
    const QVariant app = entries.value(QStringLiteral("App"));
    const QVariant bookmark = entries.value(QStringLiteral("isBookMark"));
    const std::optional<qint64> bookmarkNumber = StoredValue::integer(bookmark);
    const bool bookmarkIsFlag = bookmark.typeId() == QMetaType::Bool ||
                                (bookmarkNumber && (*bookmarkNumber == 0 || *bookmarkNumber == 1));
    if (!partition || path.typeId() != QMetaType::QString || app.typeId() != QMetaType::QString || !bookmarkIsFlag)
        return std::nullopt;
    return LastPosition{int(*partition), path.toString(), app.toString(), bookmark.toBool()};
}

void QBBrowserDataSource::browserSelectionDidChange()
{
    const unsigned ticket = ++m_saveTicket;
    m_services.dispatcher.after(kSaveAfterMs, [this, ticket] {
        if (ticket == m_saveTicket && m_services.savePathToPrefs)
            m_services.savePathToPrefs();
    });
}

void QBBrowserDataSource::setInitialPath()
{
    OutlineView& pane = m_services.leftPane;
    const std::optional<LastPosition> position = readLastPosition(m_services.defaults.objectForKey(kLastPosition));
    if (!position) {
        if (m_services.defaults.boolForKey(QStringLiteral("veryFirstLaunch"))) {
            m_services.window.showView(QBView::Help);
            m_services.defaults.setBool(QStringLiteral("veryFirstLaunch"), false);
            return;
        }
        pane.selectItem(pane.itemAtRow(0));
        refreshTheRestoredRow();
        return;
    }
    QBOutlineViewDataSourceProtocol* source = pane.dataSource();
    if (!source)
        return;
    // The saved row is looked for among the rows of its own section only. Two
    // shortcuts may share a title: the one on the saved partition is meant.
    auto childOf = [&](LeftPaneSection section, const QString& title) {
        const QModelIndex sectionItem = source->sectionItem(section);
        if (!sectionItem.isValid())
            return QModelIndex();
        pane.expandItem(sectionItem);
        const LeftPaneModel& rows = source->model();
        for (int row = 0; row < rows.rowCount(sectionItem); ++row) {
            const QModelIndex child = rows.index(row, 0, sectionItem);
            const QBOutlineViewCell* cell = rows.cell(child);
            const QBBookmark::Key* shortcut = cell->payload<QBBookmark::Key>();
            if (cell->title == title && (!shortcut || onSameFilesPartition(shortcut->partition, position->partition)))
                return child;
        }
        return QModelIndex();
    };
    QModelIndex found;
    switch (static_cast<QBPartition>(position->partition)) {
    case QBPartitionQuenbarFolder: found = source->sectionItem(LeftPaneSection::USBKey); break;
    case QBPartitionMedia:
    case QBPartitionApp:
        if (position->isBookMark)
            found = childOf(LeftPaneSection::Shortcuts, position->app);
        else if (position->partition == QBPartitionApp)
            found = childOf(LeftPaneSection::Apps, position->app);
        break;
    case QBPartitionRoot: found = childOf(LeftPaneSection::FileSystem, QStringLiteral("Root")); break;
    case QBPartitionMediaLibrary:
        if (const QModelIndex media = source->sectionItem(LeftPaneSection::MusicAndVideo); media.isValid())
            pane.expandItem(media);
        return;
    case QBPartitionCameraRoll:
        if (const QModelIndex photos = source->sectionItem(LeftPaneSection::Photos); photos.isValid()) {
            pane.expandItem(photos);
            pane.selectItem(source->model().index(0, 0, photos));
        }
        return;
    default:
        if (isPersonalDataPartition(position->partition))
            found = childOf(LeftPaneSection::Data, position->app);
        break;
    }
    pane.selectItem(found.isValid() ? found : pane.itemAtRow(1));
    refreshTheRestoredRow();
    // The row's place is opened on a worker: the path is of that place.
    m_services.device.afterPlaceSwitches([this, path = position->path] { m_services.browser.setPath(path); });
}

void QBBrowserDataSource::refreshTheRestoredRow()
{
    MainWindowRefresh* refresh = m_services.refresh;
    if (!refresh)
        return;
    // A row by its titles from its section down: the pane may be built anew
    // meanwhile (the device's places come in) and the row is still the same.
    const auto selectedRow = [this] {
        QStringList titles;
        for (QModelIndex item = m_services.leftPane.selectedItem(); item.isValid(); item = item.parent())
            titles.prepend(item.data().toString());
        return titles;
    };
    m_services.dispatcher.after(kRefreshAfterMs, [refresh, selectedRow, restored = selectedRow()] {
        if (selectedRow() == restored)
            refresh->refresh();
    });
}

void QBBrowserDataSource::reloadNodesAfterAction(const QVariantMap& action)
{
    ColumnBrowser& browser = m_services.browser;
    const QString kind = action.value(QStringLiteral("action")).toString();
    QString path = browser.path();
    QStringList selected;
    for (const QModelIndex& item : browser.selectedItems())
        selected << m_services.model.nodeInfo(item)->absolutePath();

    const bool deleting = kind == QLatin1String("Deleting");
    const bool renaming = kind == QLatin1String("Renaming");
    if (deleting || renaming)
        path = parentFolderPath(path);
    if (deleting || renaming || kind == QLatin1String("MoveFiles"))
        reloadFromRoot(path);
    else
        reloadFromRoot(path, [this, selected] { selectNodes(selected); });
}

void QBBrowserDataSource::reloadFromRoot(const QString& path, std::function<void()> whenSet)
{
    reloadAllColumns();
    m_services.browser.setPath(path, std::move(whenSet));
}

void QBBrowserDataSource::reloadAllColumns()
{
    // The folders of the other columns are nodes below the root: re-listing it
    // lists each of them afresh when it is shown again.
    m_services.model.reloadSubNodes(QModelIndex());
    m_services.browser.loadColumnZero();
}

void QBBrowserDataSource::deviceStoppedAnswering(const QModelIndex& folder, unsigned listing)
{
    if (m_askingToTryAgain || listing <= m_answeredUpTo)
        return;
    m_askingToTryAgain = true;
    const std::shared_ptr<QBNodeInfo> node = m_services.model.nodeInfo(folder);
    const QString path = node ? node->absolutePath() : QString();
    // Not from inside the listing's end: the alert waits for the user.
    m_services.dispatcher.post([self = QPointer<QBBrowserDataSource>(this), path] {
        if (!self)
            return;
        platform::AlertRequest alert;
        alert.style = platform::AlertRequest::Style::Warning;
        alert.messageText = QStringLiteral("The device stopped answering");
        alert.informativeText =
            QStringLiteral("The device is still connected, but it did not answer when Quenbar read the folder "
                           "\"%1\". The browser still shows what it showed before. Make sure the device is "
                           "unlocked and its cable is firmly in, or disconnect and reconnect it, then try again.")
                .arg(path);
        alert.buttons = {QStringLiteral("Try Again"), QStringLiteral("Cancel")};
        alert.defaultButton = 0;
        alert.escapeButton = 1;
        const bool again = self->m_services.alerts.runModal(alert).button == 0;
        if (!self)
            return;
        self->m_askingToTryAgain = false;
        self->m_answeredUpTo = self->m_services.model.listingsStarted();
        if (again)
            self->refreshBrowser();
    });
}

QList<QBBrowserDataSource::CellInColumn> QBBrowserDataSource::cellAndColumnForPath(const QString& absolutePath) const
{
    const DeviceTreeModel& model = m_services.model;
    QList<CellInColumn> found;
    for (int column = 0; column <= m_services.browser.lastColumn(); ++column) {
        const QModelIndex folder = m_services.browser.folderInColumn(column);
        for (int row = 0; row < model.rowCount(folder); ++row) {
            const QModelIndex cell = model.index(row, 0, folder);
            if (model.nodeInfo(cell)->absolutePath() == absolutePath) {
                found.append({cell, column});
                break;
            }
        }
    }
    return found;
}

void QBBrowserDataSource::selectNodes(const QStringList& absolutePaths)
{
    QList<QModelIndex> items;
    for (const QString& path : absolutePaths) {
        const QModelIndex item = m_services.model.indexOfPath(path);
        if (item.isValid())
            items << item;
    }
    if (!items.isEmpty())
        m_services.browser.selectItems(items);
}

void QBBrowserDataSource::refreshBrowser()
{
    // The place's rows, what the user selected in them and the keyboard stay
    // until its new listing is in (and stay when the device does not answer
    // it); the browser then comes back to where the user is at that moment,
    // and the folders of its path are listed afresh as they open again.
    m_services.model.reloadSubNodesThreaded(QModelIndex());
}

void QBBrowserDataSource::openFileOnDevice()
{
    if (m_services.window.currentView() != QBView::Browser)
        return;
    const QList<QModelIndex> selected = m_services.browser.selectedItems();
    if (selected.isEmpty())
        return;
    const std::shared_ptr<QBNodeInfo> node = m_services.model.nodeInfo(selected.first());
    if (!node || node->isDirectory())
        return;
    BrowserDeviceModel& device = m_services.device;
    const QString path = node->absolutePath();
    try {
        platform::Workers::sharedInstance().start("Open " + path.toStdString(),
                                                  [&device, path] { device.openFile(path); });
    } catch (const std::system_error&) {
        m_services.failures.report(QStringLiteral("Open File Error"), QStringLiteral("openFileOnDevice"),
                                   std::current_exception());
    }
}

std::optional<QString> QBBrowserDataSource::browserPath() const
{
    return m_services.browser.path();
}

std::optional<QString> QBBrowserDataSource::selectedLeftPaneTitle() const
{
    QBOutlineViewDataSourceProtocol* source = m_services.leftPane.dataSource();
    const QModelIndex selected = m_services.leftPane.selectedItem();
    const QBOutlineViewCell* cell = source && selected.isValid() ? source->model().cell(selected) : nullptr;
    return cell ? std::optional<QString>(cell->title) : std::nullopt;
}

bool QBBrowserDataSource::isBookMark() const
{
    QBOutlineViewDataSourceProtocol* source = m_services.leftPane.dataSource();
    return source && source->isBookMark();
}
