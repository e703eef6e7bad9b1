#pragma once

#include <QString>

// The notifications between the program and its ScriptRelay helper, and the
// keys of their values. Every reply also carries the request's "uniqueID".
namespace ScriptRelayProtocol {
inline const QString kRespondIfReady = QStringLiteral("ScriptRelay_RespondIfReady");
inline const QString kExecuteScript = QStringLiteral("ScriptRelay_ExecuteScript");
inline const QString kQuit = QStringLiteral("ScriptRelay_Quit");
inline const QString kIsReady = QStringLiteral("ScriptRelay_IsReady");
inline const QString kDidQuit = QStringLiteral("ScriptRelay_DidQuit");
inline const QString kAddTrackDidRun = QStringLiteral("ScriptRelayAddTrack_DidRun");
inline const QString kAddToPlaylistDidRun = QStringLiteral("ScriptRelayAddToPlaylist_DidRun");
inline const QString kAddDummyTrackDidRun = QStringLiteral("ScriptRelayAddDummyTrack_DidRun");

inline const QString kAddTrack = QStringLiteral("addTrack");
inline const QString kAddToPlaylist = QStringLiteral("addToPlaylist");
inline const QString kImportDummyTrack = QStringLiteral("importDummyTrack");

inline const QString kPath = QStringLiteral("path");
inline const QString kFunction = QStringLiteral("function");
inline const QString kArguments = QStringLiteral("arguments");
inline const QString kUniqueID = QStringLiteral("uniqueID");
inline const QString kPersistentId = QStringLiteral("persistentId");
inline const QString kDummyTrackPath = QStringLiteral("dummyTrackPath");
inline const QString kError = QStringLiteral("error");
// The error's keys.
inline const QString kErrorMessage = QStringLiteral("message");
inline const QString kErrorNumber = QStringLiteral("number");

// The probe's answer when the player library cannot be used.
inline const QString kNotReady = QStringLiteral("iTunesIsNotReady");

// The reply to a handler; "" for a handler that gets none.
inline QString replyFor(const QString& function)
{
    if (function == kAddTrack)
        return kAddTrackDidRun;
    if (function == kAddToPlaylist)
        return kAddToPlaylistDidRun;
    if (function == kImportDummyTrack)
        return kAddDummyTrackDidRun;
    return {};
}
} // namespace ScriptRelayProtocol
