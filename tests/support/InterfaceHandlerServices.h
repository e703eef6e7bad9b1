#pragma once

#include "shell/QBInterfaceHandler.h"
#include "support/TempDir.h"

namespace testsupport {

// Where a test keeps the media player's preferences and the program's copy of
// them, inside its folder.
inline constexpr const char* kMediaPlayerPreferences = "player/prefs.plist";
inline constexpr const char* kMediaPlayerPreferencesCopy = "player/copy.plist";

// The main window controller's services as a test gives them.
inline QBInterfaceHandler::Services
interfaceHandlerServices(const TempDir& temp, platform::UserDefaults& defaults, platform::Dispatcher& dispatcher,
                         platform::AlertPresenter& alerts, platform::SoundPlayer& sounds,
                         platform::Workspace& workspace, QString resourcesFolder = QString())
{
    return {defaults,
            dispatcher,
            alerts,
            sounds,
            workspace,
            MediaPlayerPreferences(QString::fromStdString(temp.file(kMediaPlayerPreferences)),
                                   QString::fromStdString(temp.file(kMediaPlayerPreferencesCopy))),
            std::move(resourcesFolder)};
}

} // namespace testsupport
