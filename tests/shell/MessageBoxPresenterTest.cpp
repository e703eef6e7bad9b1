/*
 * Runs real modal alerts and answers them from within their own event loop. Since runModal returns
 * only after the box is answered, each answer is queued beforehand on a zero-delay timer, whose
 * callback fires once the box's loop is turning. The callback presses a button through the
 * presenter, or looks the box up among the top-level widgets to read it, tick it or send it a key.
 * What runModal returns, and what the callback captured, is checked afterwards.
 */
#include "shell/ui/MessageBoxPresenter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

namespace {

TEST(MessageBoxPresenterTest, ReturnsThePressedButtonAndCanBeDismissed)
{
    MessageBoxPresenter presenter;
    platform::AlertRequest alert;
    alert.messageText = QStringLiteral("Replace?");
    alert.buttons = {QStringLiteral("Yes"), QStringLiteral("No"), QStringLiteral("Cancel")};
    for (int button : {0, 1, 2}) {
        // Queued before runModal because nothing after that call runs until the box is gone. The
        // captures by reference hold, as the callback fires before the loop moves on to the next
        // button.
        QTimer::singleShot(0, [&] { presenter.pressButtonOfOpenAlert(button); });
        EXPECT_EQ(presenter.runModal(alert).button, button);
    }
    presenter.pressButtonOfOpenAlert(0); // none open: nothing happens

    alert.checkboxTitle = QStringLiteral("Apply to all");
    QTimer::singleShot(0, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->checkBox())
                box->checkBox()->setChecked(true);
        presenter.pressButtonOfOpenAlert(2);
    });
    const platform::AlertResponse response = presenter.runModal(alert);
    EXPECT_EQ(response.button, 2);
    EXPECT_TRUE(response.checkboxChecked);
}

TEST(MessageBoxPresenterTest, ALongListStaysOnTheScreenAndKeepsEveryLine)
{
    MessageBoxPresenter presenter;
    platform::AlertRequest alert;
    alert.messageText = QStringLiteral("Some files could not be copied");
    QStringList failed;
    // The number is padded to four digits, so i = 7 gives IMG_0007.JPG.
    for (int i = 1; i <= 308; ++i)
        failed << QStringLiteral("IMG_%1.JPG: No space left on device").arg(i, 4, 10, QLatin1Char('0'));
    alert.informativeText = failed.join(QLatin1Char('\n'));
    int height = 0;
    QString details;
    QTimer::singleShot(0, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                height = box->frameGeometry().height();
                details = box->detailedText();
            }
        presenter.pressButtonOfOpenAlert(0);
    });
    EXPECT_EQ(presenter.runModal(alert).button, 0);
    // Height is still 0 if the callback met no visible box, and the upper bound below would then
    // pass without anything measured.
    ASSERT_GT(height, 0);
    EXPECT_LE(height, 600);
    EXPECT_EQ(details, alert.informativeText);
}

TEST(MessageBoxPresenterTest, ReturnAndEscapePressTheButtonsTheAlertNames)
{
    MessageBoxPresenter presenter;
    platform::AlertRequest alert;
    alert.buttons = {QStringLiteral("Cancel"), QStringLiteral("Only selected"), QStringLiteral("All")};
    const auto answerWithKey = [&](Qt::Key key) {
        QTimer::singleShot(0, [key] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                    QTest::keyClick(box, key);
        });
        return presenter.runModal(alert).button;
    };
    // By default Return takes the first, Escape the last.
    EXPECT_EQ(answerWithKey(Qt::Key_Return), 0);
    EXPECT_EQ(answerWithKey(Qt::Key_Escape), 2);
    // Both indexes differ from the defaults 0 and 2 checked above, so an ignored field shows up as
    // the old answer.
    alert.defaultButton = 1;
    alert.escapeButton = 0;
    EXPECT_EQ(answerWithKey(Qt::Key_Return), 1);
    EXPECT_EQ(answerWithKey(Qt::Key_Escape), 0);
}

} // namespace
