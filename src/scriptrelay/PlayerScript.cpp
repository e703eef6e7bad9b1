/*
 * Runs named functions against the player library and returns an Outcome, which pairs a value with
 * an optional error map. load() has to succeed first, because it sets the library path that call()
 * uses. Each call() opens its own PlayerLibrary, which is closed again on return, so no connection
 * is kept between calls.
 */
#include "PlayerScript.h"

#include "ScriptRelayProtocol.h"

#include "playerlibrary/PlayerLibrary.h"
#include "playerlibrary/PlayerLibraryPlaces.h"

namespace {
// The numbers of the errors a handler reports.
constexpr int kParameterError = -50;
constexpr int kNoSuchHandler = -1708;
constexpr int kLibraryError = -1;

// A variant that holds no list gives an empty result, which the size check in call() then catches
// for addTrack.
QStringList texts(const QVariant& list)
{
    QStringList result;
    for (const QVariant& item : list.toList())
        result.append(item.toString());
    return result;
}
} // namespace

QVariantMap PlayerScript::errorWith(const QString& message, int number)
{
    return {{ScriptRelayProtocol::kErrorMessage, message}, {ScriptRelayProtocol::kErrorNumber, number}};
}

bool PlayerScript::load(const QString& configurationFile)
{
    const auto places = PlayerLibraryPlaces::fromConfiguration(configurationFile);
    if (!places)
        return false;
    m_libraryFile = places->libraryFile;
    return true;
}

PlayerScript::Outcome PlayerScript::call(const QString& function, const QVariantList& parameters) const
{
    using namespace ScriptRelayProtocol;
    PlayerLibrary library(m_libraryFile);
    // The music folder is asked for only once the database is open, as its setting is read from
    // there. A failure is not returned yet, because each function reports it in its own way.
    const bool usable = library.open() && !library.musicFolder().isEmpty();
    if (function == kImportDummyTrack) {
        if (parameters.size() != 1)
            return {QString(), errorWith(QStringLiteral("importDummyTrack takes one file."), kParameterError)};
        // An unusable library is no error here: the caller gets kNotReady as the value.
        return {usable ? library.placeFor(parameters.at(0).toString()) : kNotReady, std::nullopt};
    }
    if (function == kAddTrack) {
        if (parameters.size() != 5)
            return {std::nullopt, errorWith(QStringLiteral("addTrack takes five parameters."), kParameterError)};
        const QStringList names = texts(parameters.at(2));
        const QVariantList values = parameters.at(3).toList();
        // Names and values are paired by index, so two names with three values are refused. If a
        // name occurs twice, its later value wins.
        if (names.size() != values.size())
            return {std::nullopt, errorWith(QStringLiteral("addTrack got %1 property names for %2 values.")
                                                .arg(names.size())
                                                .arg(values.size()),
                                            kParameterError)};
        if (!usable)
            return {std::nullopt, errorWith(library.error(), kLibraryError)};
        QVariantMap properties;
        for (qsizetype i = 0; i < names.size(); ++i)
            properties.insert(names.at(i), values.at(i));
        if (const auto id = library.addTrack(parameters.at(1).toString(), properties))
            return {*id, std::nullopt};
        return {std::nullopt, errorWith(library.error(), kLibraryError)};
    }
    if (function == kAddToPlaylist) {
        if (parameters.size() != 3)
            return {QString(), errorWith(QStringLiteral("addToPlaylist takes three parameters."), kParameterError)};
        if (!usable)
            return {QString(), errorWith(library.error(), kLibraryError)};
        if (const auto id = library.addToPlaylist(parameters.at(0).toString(), texts(parameters.at(1)),
                                                  texts(parameters.at(2))))
            return {*id, std::nullopt};
        return {QString(), errorWith(library.error(), kLibraryError)};
    }
    return {std::nullopt, errorWith(QStringLiteral("No handler is named \"%1\".").arg(function), kNoSuchHandler)};
}
