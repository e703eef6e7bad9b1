// The device model's product folder "/Quenbar" and its one-time migration.
#include "iPhoneOsHandler.h"

#include "ItemPaths.h"

#include "platform/AlertPresenter.h"
#include "platform/Dispatcher.h"
#include "platform/UserDefaults.h"
#include "platform/Workers.h"
#include "uibase/MainWindowServices.h"

#include <filesystem>
#include <system_error>

void iPhoneOsHandler::createQuenbarFolder()
{
    try {
        SessionTurn turn;
        if (!m_dispatcher.isMainThread())
            turn = takeSessionTurn();
        else if (!takeActionTurn(turn, QStringLiteral("Connect as Mobile")))
            return;
        // The folder lives on the media partition, whichever place is open.
        m_session->connectToMediaPartition();
        // A declined migration keeps the old layout, so that the question comes back next time.
        if (!m_session->isDirectory("/Quenbar") && m_session->isDirectory("/DCIM/Quenbar"))
            return;
        if (!m_session->isDirectory("/Quenbar"))
            m_session->createDirectory("/Quenbar");
        // An existing "Start Here" is the user's now, guide or not.
        if (!m_session->isDirectory("/Quenbar/Start Here") && m_session->createDirectory("/Quenbar/Start Here"))
            m_session->copyToDevice(m_settings.guidePath, "/Quenbar/Start Here/Getting Started.pdf", 0);
        if (m_session->isDirectory("/Quenbar"))
            m_services.defaults.setBool(QStringLiteral("quenbarFolderCreated"), true);
    } catch (...) {
        logException(QStringLiteral("createQuenbarFolder"));
    }
}

bool iPhoneOsHandler::migrateToQuenbar4()
{
    SessionTurn turn;
    if (!takeActionTurn(turn, QStringLiteral("Connect as Mobile")))
        return false;
    const MigrationCheck check = checkMigration(m_editions);
    turn.unlock();
    return answerMigration(check);
}

iPhoneOsHandler::MigrationCheck iPhoneOsHandler::checkMigration(const ProductFolderMigration::Editions& editions)
{
    MigrationCheck check;
    check.editions = editions;
    try {
        check.ask = m_migration.prepareMigration(check.editions);
        check.status = QString::fromStdString(m_migration.statusText());
    } catch (...) {
        logException(QStringLiteral("migrateToQuenbar4"));
        check.ask = false;
        check.status.clear();
    }
    return check;
}

bool iPhoneOsHandler::answerMigration(const MigrationCheck& check)
{
    try {
        QString status = check.status;
        platform::AlertRequest alert;
        alert.style = platform::AlertRequest::Style::Informational;
        if (check.ask) {
            alert.messageText = translated(status.toUtf8().constData());
            alert.buttons = {translated("OK"), translated("Cancel")};
            if (m_services.alerts.runModal(alert).button == 0) {
                m_services.workers.start("execMigrationThreaded",
                                         [this, editions = check.editions] { execMigrationThreaded(editions); });
                return true;
            }
            // Declined: the question comes back at the next connection.
            status.clear();
        }
        if (!status.isEmpty()) {
            alert.messageText = translated(status.toUtf8().constData());
            alert.buttons = {translated("OK")};
            m_services.alerts.runModal(alert);
        }
        return false;
    } catch (...) {
        logException(QStringLiteral("migrateToQuenbar4"));
        return false;
    }
}

void iPhoneOsHandler::execMigrationThreaded(ProductFolderMigration::Editions editions)
{
    const unsigned connection = m_connection;
    try {
        m_dispatcher.post([this] { m_services.window.hideLoading(); });
        // A folder of this run's own: nothing of the user's is ever in it.
        const std::string workFolder = makePrivateFolder(m_settings.temporaryFolder, "migration-");
        QString status;
        {
            SessionTurn turn = takeSessionTurn();
            if (workFolder.empty())
                status = QStringLiteral("Migration problem: Quenbar cannot copy /Quenbar to your hard drive. Maybe "
                                        "there is not enough free space. Please clean up your hard drive and try "
                                        "again.");
            else {
                m_migration.migrateProductFolder(editions, workFolder);
                status = QString::fromStdString(m_migration.statusText());
            }
        }
        // The device folder is emptied only after its files were verified in the app:
        // the local copy is never the only one left.
        if (!workFolder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(workFolder, ignored);
        }
        if (!status.isEmpty())
            m_dispatcher.post([this, status] {
                platform::AlertRequest alert;
                alert.style = platform::AlertRequest::Style::Informational;
                alert.messageText = translated(status.toUtf8().constData());
                alert.buttons = {translated("OK")};
                m_services.alerts.runModal(alert);
            });
    } catch (...) {
        m_failures.report(QStringLiteral("Migration problem"), QStringLiteral("execMigrationThreaded"),
                          std::current_exception());
    }
    // The connection set-up goes on, unless the device left meanwhile.
    m_dispatcher.post([this, connection] {
        if (m_connection == connection && m_session->isConnected())
            deviceConnected();
    });
}
