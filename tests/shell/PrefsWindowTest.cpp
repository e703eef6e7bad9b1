/*
 * Works the preferences window through its own widgets: toolbar actions, check boxes and push
 * buttons, looked up by name or visible text. Settings live in a file in a temporary folder,
 * alerts go to a scripted presenter, and the controller's callbacks merely count, except that the
 * factory one also registers a value. The fixture opens the window before each test. A test that
 * then changes a setting directly calls showWindow again before it relies on the window reflecting
 * it.
 */
#include "shell/ui/QBPrefsWindowController.h"

#include "support/ScriptedAlertPresenter.h"
#include "support/TempDir.h"

#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QAbstractAnimation>
#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <QToolBar>

namespace {

class PrefsWindowTest : public ::testing::Test {
protected:
    PrefsWindowTest()
    {
        window.showWindow();
        window.show();
    }

    // Compares the whole text and returns null when no box has it, so callers check the result
    // first. The search is recursive and does not depend on which pane is visible.
    QCheckBox* box(const QString& text)
    {
        for (QCheckBox* box : window.findChildren<QCheckBox*>())
            if (box->text() == text)
                return box;
        return nullptr;
    }
    // Looks up by object name, which for the toolbar's actions is the pane's identifier, such as
    // "Advanced".
    QAction* item(const QString& label) { return window.findChild<QAction*>(label); }

    testsupport::TempDir temp;
    // The order of these members matters: the file path needs temp, and window, declared last,
    // refers to the settings, the alerts and the counters, so it is destroyed before them.
    platform::UserDefaults defaults{temp.file("Quenbar.plist")};
    testsupport::ScriptedAlertPresenter alerts;
    int saved = 0, cancelled = 0, factory = 0, cacheClears = 0;
    QBPrefsWindowController window{{defaults, alerts, [this] { ++saved; }, [this] { ++cancelled; },
                                    [this] {
                                        ++factory;
                                        defaults.registerFactoryValues({{"showLeftPane", true}});
                                    },
                                    [this] { ++cacheClears; }},
                                   nullptr};
};

TEST_F(PrefsWindowTest, PanesAreSwitchedByTheToolbarAndSizeTheWindow)
{
    EXPECT_EQ(window.windowTitle(), QStringLiteral("General"));
    EXPECT_EQ(window.shownView(), window.viewForIdentifier(QStringLiteral("General")));
    // Puts the window at a known place, so the check after the switch shows that the top left
    // corner stays put while the size changes.
    window.move(100, 120);
    const QPoint corner = window.geometry().topLeft();

    // "fade" absent: no cross-fade, whatever the controller started with.
    item(QStringLiteral("Advanced"))->trigger();
    // With no animation the switch is complete when trigger returns, which is why the pane and the
    // geometry can be checked at once.
    EXPECT_EQ(window.viewAnimation(), nullptr);
    QWidget* advanced = window.viewForIdentifier(QStringLiteral("Advanced"));
    EXPECT_EQ(window.shownView(), advanced);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Advanced"));
    EXPECT_EQ(window.geometry().topLeft(), corner);
    EXPECT_EQ(window.geometry().size(), window.frameForView(advanced).size());
    EXPECT_EQ(window.geometry().width(), advanced->width());

    // The pane already shown: nothing changes.
    const QRect frame = window.geometry();
    item(QStringLiteral("Advanced"))->trigger();
    EXPECT_EQ(window.geometry(), frame);
    EXPECT_TRUE(advanced->isVisible());
}

TEST_F(PrefsWindowTest, CrossFadeWhenAskedForAndSlowerWithShift)
{
    EXPECT_EQ(QBPrefsWindowController::crossFadeDuration(false, false), 250);
    EXPECT_EQ(QBPrefsWindowController::crossFadeDuration(false, true), 250);
    EXPECT_EQ(QBPrefsWindowController::crossFadeDuration(true, false), 250);
    // Only both flags together lengthen the fade, from 250 to 1250; either one alone leaves it at
    // 250.
    EXPECT_EQ(QBPrefsWindowController::crossFadeDuration(true, true), 1250);

    defaults.setBool(QStringLiteral("fade"), true);
    // Shown again so that the controller takes up the setting just stored; crossFade reports it
    // below.
    window.showWindow();
    EXPECT_TRUE(window.crossFade());
    item(QStringLiteral("Viewing"))->trigger();
    ASSERT_NE(window.viewAnimation(), nullptr);
    EXPECT_EQ(window.viewAnimation()->totalDuration(), 250);
    // Jumps to the end of the 250 millisecond fade instead of waiting for it, after which the old
    // pane must be hidden.
    window.viewAnimation()->setCurrentTime(250);
    EXPECT_EQ(window.shownView(), window.viewForIdentifier(QStringLiteral("Viewing")));
    EXPECT_FALSE(window.viewForIdentifier(QStringLiteral("General"))->isVisible());
}

TEST_F(PrefsWindowTest, CheckBoxesWriteTheirSettingsAndButtonsReachTheController)
{
    defaults.setBool(QStringLiteral("showAllApps"), false);
    // Stored before the window is shown again, so the box is known to start unchecked and one
    // click must store true.
    window.showWindow();
    QCheckBox* allApps = box(QStringLiteral("List every app, also those that share no documents"));
    ASSERT_NE(allApps, nullptr);
    EXPECT_FALSE(allApps->isChecked());
    allApps->click();
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("showAllApps")));

    for (QPushButton* button : window.findChildren<QPushButton*>())
        if (button->text() == QLatin1String("Save") || button->text() == QLatin1String("Cancel"))
            button->click();
    // The loop clicks the buttons of all panes, shown or not. Three Save and three Cancel buttons
    // each call back once, so a further pane with its own pair would raise both numbers.
    EXPECT_EQ(saved, 3);
    EXPECT_EQ(cancelled, 3);
}

TEST_F(PrefsWindowTest, ASettingThatCannotBeWrittenIsReported)
{
    testsupport::TempDir other;
    // A regular file stands where the path needs a folder, so the settings file below it cannot be
    // created whatever the user's permissions.
    other.write("blocker", "not a folder");
    platform::UserDefaults unwritable(other.file("blocker/Quenbar.plist"));
    // A second controller on the unwritable settings, sharing the fixture's alert presenter, so
    // its error appears in alerts.shown.
    QBPrefsWindowController broken({unwritable, alerts, [] {}, [] {}, [] {}, [] {}}, nullptr);
    broken.showWindow();
    for (QCheckBox* box : broken.findChildren<QCheckBox*>())
        if (box->text() == QLatin1String("Show hidden files"))
            box->click();
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].messageText, QStringLiteral("There was an Error Saving Preferences"));
}

TEST_F(PrefsWindowTest, ResetWarningsAndResetAll)
{
    defaults.setBool(QStringLiteral("displayAlertForDeletingItem"), false);
    defaults.setBool(QStringLiteral("showAlertForiCloudInFinder"), false);
    window.resetMessagesAndWarnings();
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("displayAlertForDeletingItem")));
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("showAlertForiCloudInFinder")));
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].messageText, QStringLiteral("Reset Confirmed"));
    EXPECT_EQ(alerts.shown[0].informativeText, QStringLiteral("All dialog messages and warnings have been reset !"));

    defaults.setObject(QStringLiteral("bookmarks"), QVariantList{QStringLiteral("x")});
    defaults.setBool(QStringLiteral("showLeftPane"), false);
    // Queues button 1 for the next alert. The reset must then leave the bookmark in place and call
    // neither callback, so the question comes before anything is erased.
    alerts.answers.push_back({1, false}); // Cancel
    window.resetAll();
    EXPECT_TRUE(defaults.hasKey(QStringLiteral("bookmarks")));
    EXPECT_EQ(factory, 0);
    EXPECT_EQ(cacheClears, 0);

    window.resetAll(); // YES
    EXPECT_FALSE(defaults.hasKey(QStringLiteral("bookmarks")));
    // Stored as false above, it reads true again because the reset dropped that value and the
    // factory callback registered true.
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("showLeftPane")));
    EXPECT_EQ(factory, 1);
    EXPECT_EQ(cacheClears, 1);
    // What the next run reads.
    platform::UserDefaults reread(temp.file("Quenbar.plist"));
    EXPECT_FALSE(reread.hasKey(QStringLiteral("bookmarks")));
    EXPECT_TRUE(reread.boolForKey(QStringLiteral("showLeftPane")));
    EXPECT_EQ(alerts.shown.back().informativeText,
              QStringLiteral("Quenbar has now been reset to a factory default state."));
}

} // namespace
