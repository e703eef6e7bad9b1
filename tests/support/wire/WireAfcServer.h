#pragma once

#include "WireConnection.h"

#include "platform/mobiledevice/simulated/SimulatedAfcConnection.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// The device's side of the file service on one connection: each request
// (a 40-byte header, its data, then any payload) is carried out on the folder
// behind `files` and answered with a status, data or a file handle.
class WireAfcServer {
public:
    struct Hooks {
        // A status code to answer instead of carrying out the request
        // (operation code, the request's path or its open file's path).
        std::function<std::optional<std::uint64_t>(std::uint64_t operation, const std::string& path)> forcedStatus;
        // Called before moving file bytes; false drops the connection unanswered.
        std::function<bool(std::size_t bytes)> mayMove;
        // The one folder a client may reach, as over the documents-only
        // service of an app ("/Documents"); empty: the whole partition.
        std::string onlyBelow;
        // Told of every request as it arrives (its operation code).
        std::function<void(std::uint64_t operation)> received;
        // Asked as each request has arrived; false ends the connection unanswered.
        std::function<bool()> mayAnswer;
    };

    // The operation's name ("open", "read", "info", ...), for counts of requests.
    static std::string operationName(std::uint64_t operation);

    WireAfcServer(WireConnection& connection, platform::mobiledevice::SimulatedAfcConnection& files, Hooks hooks);

    // Serves until the peer hangs up or the connection is dropped.
    void run();

private:
    bool handle(std::uint64_t operation, const std::string& data, const std::string& payload);
    bool reply(std::uint64_t operation, const std::string& data);
    bool status(std::uint64_t code);
    std::string pathOf(std::uint64_t operation, const std::string& data) const;
    // The paths a request names that may be out of the client's reach.
    std::vector<std::string> namedPaths(std::uint64_t operation, const std::string& data) const;
    bool reachable(const std::string& path) const;

    WireConnection& m_connection;
    platform::mobiledevice::SimulatedAfcConnection& m_files;
    Hooks m_hooks;
    std::uint64_t m_packetNumber = 0;
    std::map<std::uint64_t, std::string> m_openPaths;
};

} // namespace testsupport
