#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// The handlers ScriptRelay runs on the player library. They are built in: a
// request's script file is only their configuration (which library), never
// something to run.
class PlayerScript {
public:
    struct Outcome {
        std::optional<QString> result;
        std::optional<QVariantMap> error;
    };

    // Reads the configuration; false when it cannot be read.
    bool load(const QString& configurationFile);
    // Calls a handler with its parameters: "addTrack" ("", file, property
    // names, their values, true), "addToPlaylist" (name, titles, artists),
    // "importDummyTrack" (file).
    Outcome call(const QString& function, const QVariantList& parameters) const;

    static QVariantMap errorWith(const QString& message, int number);

private:
    QString m_libraryFile;
};
