#include "QBBackupPasswordController.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

QBBackupPasswordController::QBBackupPasswordController(QWidget* parent)
    : QDialog(parent), m_infoTextField(new QLabel(this)), m_passwordTextField(new QLineEdit(this)),
      m_indicator(new QProgressBar(this)),
      m_saveInKeyChain(new QCheckBox(QStringLiteral("Remember this password in the keyring"), this)),
      m_keychainReason(new QLabel(this))
{
    setObjectName(QStringLiteral("BackupNib"));
    setWindowTitle(QStringLiteral("Backup Password"));
    setModal(true);
    m_infoTextField->setWordWrap(true);
    m_passwordTextField->setEchoMode(QLineEdit::Password);
    m_indicator->setVisible(false);
    m_keychainReason->setVisible(false);
    m_keychainReason->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QBBackupPasswordController::savePassword);
    connect(buttons, &QDialogButtonBox::rejected, this, &QBBackupPasswordController::cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_infoTextField);
    layout->addWidget(m_passwordTextField);
    layout->addWidget(m_indicator);
    layout->addWidget(m_saveInKeyChain);
    layout->addWidget(m_keychainReason);
    layout->addWidget(buttons);
    setMinimumWidth(420);
}

void QBBackupPasswordController::setKeychainUnavailable(const QString& reason)
{
    m_saveInKeyChain->setChecked(false);
    m_saveInKeyChain->setEnabled(false);
    m_keychainReason->setText(QStringLiteral("The keyring cannot be reached: %1").arg(reason));
    m_keychainReason->setVisible(true);
}

void QBBackupPasswordController::savePassword()
{
    m_hasBeenCanceled = false;
    accept();
}

void QBBackupPasswordController::cancel()
{
    m_hasBeenCanceled = true;
    QDialog::reject();
}

void QBBackupPasswordController::reject()
{
    cancel();
}
