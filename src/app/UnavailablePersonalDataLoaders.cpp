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
    m_dispatcher.post([this, kind] {
        m_window.hideLoading();
        m_leftPane.cancelLeftPaneSelection();
        m_alerts.showAlertWithDic({{QStringLiteral("title"), kind},
                                   {QStringLiteral("message"),
                                    QStringLiteral("This version of Quenbar cannot show %1 yet.").arg(kind)}});
    });
}
