#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;

// The window that asks for the password of an encrypted device backup. The
// loader that opens it hands the typed password to the reader and, when the
// "save" box was ticked, stores it in the keyring once it has proved right.
class QBBackupPasswordController : public QDialog {
    Q_OBJECT
public:
    explicit QBBackupPasswordController(QWidget* parent = nullptr);

    QLabel* infoTextField() const { return m_infoTextField; }
    QLineEdit* passwordTextField() const { return m_passwordTextField; }
    QCheckBox* saveInKeyChain() const { return m_saveInKeyChain; }
    bool hasBeenCanceled() const { return m_hasBeenCanceled; }
    void setHasBeenCanceled(bool canceled) { m_hasBeenCanceled = canceled; }

    // No keyring can be reached: the "save" box is off and disabled, with why.
    void setKeychainUnavailable(const QString& reason);

public Q_SLOTS:
    // OK.
    void savePassword();
    void cancel();
    // Escape and the window's close button cancel too.
    void reject() override;

private:
    QLabel* m_infoTextField;
    QLineEdit* m_passwordTextField;
    QProgressBar* m_indicator;
    QCheckBox* m_saveInKeyChain;
    QLabel* m_keychainReason;
    bool m_hasBeenCanceled = false;
};
