/*
 * Turns error reports into modal alerts with one button. The copy-error methods format a title and
 * message on the calling thread and pass them to postAlertWithDic, which queues showAlertWithDic
 * on the main thread. There the request is stored in m_theAlert and run until it is dismissed, so
 * the callers never wait for the user.
 */
#include "QBAlertManager.h"

#include "SRVDToolKit/LocalizationManager.h"

namespace {
const QString kCopyErrorTitle = QStringLiteral("Error Copying File");

QString trackPath(const QVariant& track)
{
    // A missing entry or one of another type converts to a null pointer, which gives "" as the
    // path.
    const auto item = track.value<iPodTrackPtr>();
    return item ? item->path : QString();
}

// The error's details as the alerts show them: its user information, one
// "key = value;" line per entry.
QString describeError(const QVariant& error)
{
    // Errors that are not dictionaries are shown as their plain text; a missing error gives "".
    if (error.typeId() != QMetaType::QVariantMap)
        return error.toString();
    const QVariantMap info = error.toMap();
    QString text = QStringLiteral("{\n");
    // The map iterates in key order, so equal errors read alike. An entry "code" of 5 becomes the
    // line `code = "5";`, indented by four spaces, between the braces.
    for (auto it = info.begin(); it != info.end(); ++it)
        text += QStringLiteral("    %1 = \"%2\";\n").arg(it.key(), it.value().toString());
    return text + QLatin1Char('}');
}

QVariantMap alertDic(const QString& title, const QString& message)
{
    return {{QStringLiteral("title"), title}, {QStringLiteral("message"), message}};
}
} // namespace

QBAlertManager::QBAlertManager(platform::AlertPresenter& presenter, platform::Dispatcher& dispatcher,
                               std::function<QString()> latestDeviceError)
    : m_presenter(presenter), m_dispatcher(dispatcher), m_latestDeviceError(std::move(latestDeviceError))
{
}

void QBAlertManager::showAlertWithDic(const QVariantMap& dic)
{
    // Starting from a fresh request keeps nothing of the previous alert. It is stored before
    // runModal blocks, so theAlert() describes the alert while it is open.
    m_theAlert = platform::AlertRequest{};
    m_theAlert.style = platform::AlertRequest::Style::Critical;
    m_theAlert.messageText = dic.value(QStringLiteral("title")).toString();
    m_theAlert.informativeText = dic.value(QStringLiteral("message")).toString();
    m_theAlert.buttons = {SRVD::LocalizationManager::sharedInstance().localizedStringForClass(
        &QBAlertManager::staticMetaObject, QStringLiteral("OK"))};
    m_presenter.runModal(m_theAlert);
}

void QBAlertManager::hideAlert()
{
    // Index 0 is "OK", the one button that showAlertWithDic adds.
    m_presenter.pressButtonOfOpenAlert(0);
}

void QBAlertManager::postAlertWithDic(const QVariantMap& dic, std::function<void()> afterClosed)
{
    // The dictionary and callback are captured by value because the caller may have returned
    // before the main thread runs this. The manager itself is captured by pointer and must still
    // exist then.
    m_dispatcher.post([this, dic, afterClosed = std::move(afterClosed)] {
        showAlertWithDic(dic);
        if (afterClosed)
            afterClosed();
    });
}

void QBAlertManager::displayAlertForSimpleCopyNoniPhoneFile(const QVariantMap& dic)
{
    postAlertWithDic(alertDic(
        kCopyErrorTitle,
        QStringLiteral("Quenbar cannot copy this file from the device. Source path: %1  - Dest path: %2")
            .arg(trackPath(dic.value(QStringLiteral("theTrack"))), dic.value(QStringLiteral("finalPath")).toString())));
}

void QBAlertManager::displayAlertForSimpleCopyiPhoneFile(const QVariantMap& dic)
{
    // Read now, on the calling thread, so that a later device error can't replace the one that
    // belongs to this file. The callback must therefore bear calls from any thread that reports
    // copy errors.
    const QString details = m_latestDeviceError ? m_latestDeviceError() : QString();
    // Passing all values to one arg() call fills the places in a single pass, so a path that
    // itself contains "%2" is shown unchanged.
    postAlertWithDic(alertDic(
        kCopyErrorTitle,
        QStringLiteral("Quenbar cannot copy this file from the device. Source path: %1  - Dest path: %2 - Details: %3")
            .arg(trackPath(dic.value(QStringLiteral("theTrack"))), dic.value(QStringLiteral("finalPath")).toString(),
                 details)));
}

void QBAlertManager::displayAlertForFileDoesntExistOnDevice(const iPodTrackPtr& track)
{
    postAlertWithDic(alertDic(
        kCopyErrorTitle,
        QStringLiteral("File doesn't exist on the device. Source path: \"%1\".").arg(track ? track->path : QString())));
}

void QBAlertManager::displayAlertForErrorCopyFileNoniOS(const QVariantMap& dic)
{
    postAlertWithDic(alertDic(
        kCopyErrorTitle,
        QStringLiteral("Quenbar cannot copy this file from the device. Source path: %1  - Dest path: %2 - Details: %3")
            .arg(trackPath(dic.value(QStringLiteral("theTrack"))), dic.value(QStringLiteral("finalPath")).toString(),
                 describeError(dic.value(QStringLiteral("error"))))));
}

void QBAlertManager::displayAlertForCouldntCreateFolderOnDesktop(const QVariantMap& dic)
{
    // Names both the folder that could not be made and the track that needed it; a missing track
    // leaves its place empty.
    postAlertWithDic(alertDic(
        QStringLiteral("Error Creating Folder"),
        QStringLiteral("Quenbar couldn't create a folder at path: %1  - For Track Path: %2 - Details: %3")
            .arg(dic.value(QStringLiteral("folderPath")).toString(), trackPath(dic.value(QStringLiteral("theTrack"))),
                 describeError(dic.value(QStringLiteral("error"))))));
}
