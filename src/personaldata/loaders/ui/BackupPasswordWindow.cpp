#include "BackupPasswordWindow.h"

#include "QBBackupPasswordController.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

PersonalDataLoadHost::PasswordAnswer
BackupPasswordWindow::askPassword(const QString& prompt, const std::optional<QString>& keychainUnavailable)
{
    QBBackupPasswordController controller(m_parent);
    controller.infoTextField()->setText(prompt);
    if (keychainUnavailable)
        controller.setKeychainUnavailable(*keychainUnavailable);
    controller.exec();
    return {controller.hasBeenCanceled(), controller.passwordTextField()->text().toStdString(),
            controller.saveInKeyChain()->isChecked()};
}
