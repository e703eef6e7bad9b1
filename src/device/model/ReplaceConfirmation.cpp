#include "ReplaceConfirmation.h"

#include "SRVDToolKit/LocalizationManager.h"
#include "platform/PathBytes.h"

ReplaceConfirmation::ReplaceConfirmation(platform::AlertPresenter& alerts, platform::Dispatcher& dispatcher,
                                         Operation operation, bool severalItems, const QMetaObject* translationClass)
    : m_alerts(alerts), m_dispatcher(dispatcher), m_operation(operation), m_severalItems(severalItems),
      m_translationClass(translationClass)
{
}

ReplaceConfirmation::Answer ReplaceConfirmation::ask(const QString& name, bool isFolder)
{
    if (m_replaceAll)
        return Answer::Replace;

    const auto translate = [this](const char* text) {
        return SRVD::LocalizationManager::sharedInstance().localizedStringForClass(m_translationClass,
                                                                                   QString::fromLatin1(text));
    };
    const QString yes = translate("Yes");
    const QString no = translate("No");
    platform::AlertRequest alert;
    alert.style = platform::AlertRequest::Style::Critical;
    alert.messageText = isFolder ? QStringLiteral("Confirm folder replace") : QStringLiteral("Confirm file replace");
    // The move's text for a file has always read "nam'": kept as users know it.
    const bool moveOfFile = m_operation == Operation::Move && !isFolder;
    alert.informativeText =
        (moveOfFile ? QStringLiteral("A file with the same nam'%1' already exists at this location. Would you like "
                                     "to replace it ?")
                    : QStringLiteral("A file with the same name '%1' already exists at this location. Would you like "
                                     "to replace it ?"))
            .arg(PathBytes::shown(name));
    alert.buttons = m_operation == Operation::Move ? QStringList{yes, no} : QStringList{no, yes};
    if (m_severalItems) {
        alert.buttons << translate("Cancel");
        alert.checkboxTitle = QStringLiteral("Apply to all");
    }

    const platform::AlertResponse response = m_dispatcher.call([&] { return m_alerts.runModal(alert); });
    const QString pressed = alert.buttons.value(response.button);
    const bool applyToAll = m_severalItems && response.checkboxChecked;
    if (pressed == yes) {
        m_replaceAll = applyToAll;
        return Answer::Replace;
    }
    if (pressed == no && m_severalItems && !applyToAll)
        return Answer::Skip;
    return Answer::Stop;
}
