#include "UnavailablePersonalDataLoaders.h"

#include "browser/DeviceLeftPane.h"
#include "platform/Dispatcher.h"
#include "shell/MainWindowServices.h"
#include "shell/QBAlertManager.h"

UnavailablePersonalDataLoaders::UnavailablePersonalDataLoaders(platform::Dispatcher& dispatcher,
                                                               MainWindowServices& window, QBAlertManager& alerts,
                                                               DeviceLeftPane& leftPane)
    : m_dispatcher(dispatcher), m_window(window), m_alerts(alerts), m_leftPane(leftPane)
{
}

void UnavailablePersonalDataLoaders::refuse(const QString& kind)
{
    m_dispatcher.post([this] { m_window.hideLoading(); });
    // The row goes back once the user has read why.
    m_alerts.postAlertWithDic({{QStringLiteral("title"), kind},
                               {QStringLiteral("message"), QStringLiteral("This version of Quenbar cannot show %1 yet.").arg(kind)}},
                              [this] { m_leftPane.cancelLeftPaneSelection(); });
}
