/*
 * Checks how a backup password is kept in the keyring and how the window that asks for it reports
 * the user's choice. The keychain test stores and reads through the real keyring service, so it
 * needs one running. The window tests click buttons and read the state back without showing the
 * window, and they need a QApplication to exist first, as Qt widgets do.
 */
#include "personaldata/loaders/TrevikKeychainUtils.h"
#include "personaldata/loaders/ui/QBBackupPasswordController.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUuid>

namespace {

const QString kService = QStringLiteral("iPhone Backup");

// An account no other test uses, so each test starts without an item.
QString freshAccount()
{
    return QStringLiteral("SERIAL-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

TEST(TrevikKeychainUtils, StoresReadsAndReplacesTheBackupPassword)
{
    // Without a keyring this test fails rather than being skipped.
    ASSERT_TRUE(platform::Keychain::isAvailable()) << "the tests run with a keyring";
    const QString account = freshAccount();

    std::optional<TrevikKeychainUtils::Error> error;
    EXPECT_FALSE(TrevikKeychainUtils::getPasswordForUsername(account, kService, &error));
    EXPECT_FALSE(error) << "nothing stored is not an error";
    EXPECT_FALSE(TrevikKeychainUtils::getKeychainItemReferenceForUsername(account, kService, &error));

    // Letters outside ASCII and blanks show that the text survives the way into the keyring and
    // back unchanged.
    const QString password = QStringLiteral("pässwörd ✓ with blanks");
    // 0 means stored. The error is optional: later calls pass nullptr for it.
    ASSERT_EQ(TrevikKeychainUtils::storeUsername(account, password, kService, false, &error), 0);
    EXPECT_FALSE(error);
    EXPECT_EQ(TrevikKeychainUtils::getPasswordForUsername(account, kService, &error), password);

    // A second store updates the one item, whatever the flag says.
    const QString longPassword(1500, QLatin1Char('x'));
    ASSERT_EQ(TrevikKeychainUtils::storeUsername(account, longPassword, kService, false, nullptr), 0);
    EXPECT_EQ(TrevikKeychainUtils::getPasswordForUsername(account, kService, nullptr), longPassword)
        << "a long password comes back whole";
    // An item is found by account and service together, so a match on just one of them finds
    // nothing.
    EXPECT_FALSE(TrevikKeychainUtils::getPasswordForUsername(account, QStringLiteral("Other Service"), nullptr));
    EXPECT_FALSE(TrevikKeychainUtils::getPasswordForUsername(freshAccount(), kService, nullptr));
}

TEST(QBBackupPasswordController, OkAndCancel)
{
    QBBackupPasswordController ok;
    ok.passwordTextField()->setText(QStringLiteral("pw"));
    ok.saveInKeyChain()->setChecked(true);
    // A click runs the connected slots before it returns, so the result can be read on the next
    // line without an event loop.
    ok.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    EXPECT_FALSE(ok.hasBeenCanceled());
    EXPECT_EQ(ok.result(), QDialog::Accepted);
    EXPECT_EQ(ok.passwordTextField()->echoMode(), QLineEdit::Password);

    QBBackupPasswordController cancel;
    cancel.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    EXPECT_TRUE(cancel.hasBeenCanceled());

    QBBackupPasswordController escape;
    // QDialog calls reject() for the Escape key, so leaving that way must count as a cancel just
    // like the button.
    escape.reject();
    EXPECT_TRUE(escape.hasBeenCanceled());
}

TEST(QBBackupPasswordController, WithoutAKeyringTheSaveBoxIsOffWithTheReason)
{
    QBBackupPasswordController controller;
    // Checked first to show that the call clears the box as well as disabling it. A disabled box
    // that stayed checked would still read as a wish to save.
    controller.saveInKeyChain()->setChecked(true);
    controller.setKeychainUnavailable(QStringLiteral("No keyring service is running."));
    EXPECT_FALSE(controller.saveInKeyChain()->isEnabled());
    EXPECT_FALSE(controller.saveInKeyChain()->isChecked());
    QStringList labels;
    for (const QLabel* label : controller.findChildren<QLabel*>())
        labels << label->text();
    EXPECT_TRUE(labels.contains(QStringLiteral("The keyring cannot be reached: No keyring service is running.")))
        << labels.join(" | ").toStdString();
    // The password is kept in the desktop's keyring, and the window says so.
    EXPECT_EQ(controller.saveInKeyChain()->text(), QStringLiteral("Remember this password in the keyring"));
}
