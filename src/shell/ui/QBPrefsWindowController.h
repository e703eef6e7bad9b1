#pragma once

#include "shell/PreferencesWindowPresenter.h"

#include <QAbstractAnimation>
#include <QDialog>
#include <QIcon>
#include <QPointer>
#include <QRect>
#include <QStringList>

#include <functional>
#include <map>
#include <vector>

class QAction;
class QActionGroup;
class QPushButton;
class QToolBar;

namespace platform {
class AlertPresenter;
class UserDefaults;
} // namespace platform

// The preferences window: a toolbar of panes ("General", "Viewing",
// "Advanced") over the pane shown, the window taking each pane's size, with a
// cross-fade when "fade" is set. Each check box writes its setting as it is
// ticked; each pane's Save and Cancel go to the main window controller. The
// Advanced pane resets the warnings, or every setting.
class QBPrefsWindowController : public QDialog, public PreferencesWindowPresenter {
    Q_OBJECT
public:
    struct Services {
        platform::UserDefaults& defaults;
        platform::AlertPresenter& alerts;
        // The main window controller's closePreferenceWindow and closePreferenceWindowWithoutSaving.
        std::function<void()> save;
        std::function<void()> cancel;
        // Writes every absent factory value (the application delegate's).
        std::function<void()> setFactoryDefault;
        // Forgets what the program keeps besides the settings (thumbnails).
        std::function<void()> clearCaches;
    };

    QBPrefsWindowController(Services services, QWidget* parent);

    // A text of this window in the user's language.
    static QString localized(const char* text);
    // How long a cross-fade takes, in milliseconds.
    static int crossFadeDuration(bool shiftSlowsAnimation, bool shiftHeld);

    // PreferencesWindowPresenter
    void showModal() override;
    void close() override;

    // Prepares the window: toolbar, first pane, buttons.
    void showWindow();
    void setupToolbar();
    void addView(QWidget* view, const QString& label, const QIcon& image);
    void toggleActivePreferenceView(QAction* item);
    void displayViewForIdentifier(const QString& identifier, bool animate);
    // The window's frame (its inner geometry) for showing `view`: the top-left
    // corner stays, the size becomes the pane's with the toolbar above it.
    QRect frameForView(const QWidget* view) const;

    void resetMessagesAndWarnings();
    void resetAll();

    bool crossFade() const { return m_crossFade; }
    void setCrossFade(bool fade) { m_crossFade = fade; }
    bool shiftSlowsAnimation() const { return m_shiftSlowsAnimation; }
    void setShiftSlowsAnimation(bool slows) { m_shiftSlowsAnimation = slows; }
    // The pane on top, and the pane views of the toolbar items.
    QWidget* shownView() const { return m_subviews.empty() ? nullptr : m_subviews.back(); }
    QWidget* viewForIdentifier(const QString& identifier) const;
    QToolBar* toolbar() const { return m_toolbar; }
    QAbstractAnimation* viewAnimation() const { return m_viewAnimation; }

private:
    QWidget*
    makePane(const std::vector<std::pair<const char*, std::vector<std::pair<const char*, const char*>>>>& groups,
             QWidget* extra = nullptr);
    void refreshCheckBoxes();
    void crossFadeView(QWidget* oldView, QWidget* newView);
    void animationDidEnd();
    void storeBool(const QString& key, bool value);
    void reportWriteFailure();
    void informational(const char* message, const char* informative);

    Services m_services;
    QStringList m_toolbarIdentifiers;
    std::map<QString, QWidget*> m_toolbarViews;
    std::map<QString, QAction*> m_toolbarItems;
    bool m_crossFade = true;
    bool m_shiftSlowsAnimation = true;
    QToolBar* m_toolbar = nullptr;
    QActionGroup* m_toolbarGroup = nullptr;
    QWidget* m_contentSubview = nullptr;
    // The content's panes, the last on top.
    std::vector<QWidget*> m_subviews;
    QPointer<QAbstractAnimation> m_viewAnimation;
    QWidget* m_generalPreferenceView = nullptr;
    QWidget* m_viewOptions = nullptr;
    QWidget* m_advancedPreferenceView = nullptr;
    std::vector<QPushButton*> m_saveButtons;
    std::vector<QPushButton*> m_cancelButtons;
};
