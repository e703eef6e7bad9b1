/*
 * Answers Apple File Conduit requests from a simulated partition, one at a time and in order.
 * run() reads a packet and splits it into data and payload, handle() lets the hooks and the reach
 * check step in before calling the simulated files, and reply() sends the answer under the
 * request's packet number. Open handles are remembered with their paths, so that requests carrying
 * just a handle can still be matched by path. A false result from any of these steps ends run(),
 * while a failed file operation is an ordinary status answer and the connection goes on.
 */
#include "WireAfcServer.h"

#include <libimobiledevice/afc.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <endian.h>

namespace testsupport {

using platform::mobiledevice::AfcFileHandle;
using platform::mobiledevice::AfcInfo;
using platform::mobiledevice::AfcLinkKind;
using platform::mobiledevice::AfcLockOp;
using platform::mobiledevice::AfcOpenMode;
using platform::mobiledevice::SimulatedAfcConnection;
using platform::mobiledevice::SimulatedPartition;

namespace {

// Eight characters go on the wire; the literal's closing NUL is neither sent nor compared.
constexpr char kMagic[] = "CFA6LPAA";
// Five 8-byte fields: the magic, the whole packet's length, the length of header plus data, the
// packet number and the operation.
constexpr std::size_t kHeaderSize = 40;
// Larger requests are refused rather than allocated.
constexpr std::uint64_t kMaxPacket = 512ull * 1024 * 1024;
// The most one read answers with, as a device does.
constexpr std::uint64_t kMaxReadAnswer = 4 * 1024 * 1024;

// These numbers are the wire format. Status, Data, FileOpenResult and FileTellResult are used for
// answers; one arriving as a request is answered as not supported.
enum Operation : std::uint64_t {
    Status = 0x01,
    Data = 0x02,
    ReadDirectory = 0x03,
    TruncatePath = 0x07,
    RemovePath = 0x08,
    MakeDirectory = 0x09,
    GetFileInfo = 0x0A,
    GetDeviceInfo = 0x0B,
    FileOpen = 0x0D,
    FileOpenResult = 0x0E,
    FileRead = 0x0F,
    FileWrite = 0x10,
    FileSeek = 0x11,
    FileTell = 0x12,
    FileTellResult = 0x13,
    FileClose = 0x14,
    FileSetSize = 0x15,
    RenamePath = 0x18,
    FileLock = 0x1B,
    MakeLink = 0x1C,
    SetModificationTime = 0x1E,
};

// Reads a little-endian number. A field that is cut short reads as 0 instead of reaching past the
// data, so a truncated open request has mode 0 and is refused.
std::uint64_t readU64(const std::string& data, std::size_t offset)
{
    std::uint64_t value = 0;
    if (data.size() >= offset + 8)
        std::memcpy(&value, data.data() + offset, 8);
    return le64toh(value);
}

std::string u64Bytes(std::uint64_t value)
{
    value = htole64(value);
    return std::string(reinterpret_cast<const char*>(&value), 8);
}

// The NUL-terminated text at `offset`.
std::string textAt(const std::string& data, std::size_t offset)
{
    if (offset >= data.size())
        return {};
    // c_str() ends in a NUL of its own, so text without a terminator stops at the end of the data.
    return std::string(data.c_str() + offset);
}

// Each text keeps its own NUL, the last one too: "a" and "b" become the four bytes a, NUL, b, NUL.
// An empty list gives no bytes.
std::string joined(const std::vector<std::string>& texts)
{
    std::string out;
    for (const std::string& text : texts) {
        out += text;
        out += '\0';
    }
    return out;
}

// Keys and values alternate in one flat list, so a client pairs them by position.
std::string infoBytes(const AfcInfo& info)
{
    std::vector<std::string> texts;
    for (const auto& [key, value] : info) {
        texts.push_back(key);
        texts.push_back(value);
    }
    return joined(texts);
}

} // namespace

// The connection and the files are held by reference and must outlive the server.
WireAfcServer::WireAfcServer(WireConnection& connection, SimulatedAfcConnection& files, Hooks hooks)
    : m_connection(connection), m_files(files), m_hooks(std::move(hooks))
{
}

void WireAfcServer::run()
{
    while (true) {
        char header[kHeaderSize];
        if (!m_connection.readExact(header, sizeof header) || std::memcmp(header, kMagic, 8) != 0)
            return;
        const std::string raw(header, sizeof header);
        const std::uint64_t entire = readU64(raw, 8);
        const std::uint64_t thisLength = readU64(raw, 16);
        m_packetNumber = readU64(raw, 24);
        const std::uint64_t operation = readU64(raw, 32);
        // Checked before the subtractions below, which are unsigned and would wrap to huge sizes.
        // With a whole length of 100 and a first part of 56, 16 bytes of data and 44 of payload
        // follow. The limit on the whole also bounds the first part.
        if (thisLength < kHeaderSize || entire < thisLength || entire > kMaxPacket)
            return;
        std::string data(thisLength - kHeaderSize, '\0');
        std::string payload(entire - thisLength, '\0');
        if (!m_connection.readExact(data.data(), data.size()) ||
            !m_connection.readExact(payload.data(), payload.size()))
            return;
        if (!handle(operation, data, payload))
            return;
    }
}

bool WireAfcServer::reply(std::uint64_t operation, const std::string& data)
{
    // Like the device, everything after the header goes as payload: the
    // library reads that part in a loop, the header's own part in one call.
    std::string packet(kMagic, 8);
    // An 8-byte status thus announces 48 bytes in all and 40 for the header part.
    packet += u64Bytes(kHeaderSize + data.size());
    packet += u64Bytes(kHeaderSize);
    packet += u64Bytes(m_packetNumber);
    packet += u64Bytes(operation);
    packet += data;
    return m_connection.writeAll(packet.data(), packet.size());
}

bool WireAfcServer::status(std::uint64_t code)
{
    return reply(Status, u64Bytes(code));
}

// Finds the one path that stands for a request, for the forced-status hook. Where a number comes
// first the text starts at byte 8; requests on an open file are looked up by handle, and an
// unknown handle gives an empty path. A rename is known by its old name.
std::string WireAfcServer::pathOf(std::uint64_t operation, const std::string& data) const
{
    switch (operation) {
    case FileOpen:
    case TruncatePath:
    case SetModificationTime: return textAt(data, 8);
    // The new link's name follows the target and its NUL: with target "/a" it starts at 8 + 2 + 1
    // = 11.
    case MakeLink: return textAt(data, 8 + textAt(data, 8).size() + 1);
    case FileRead:
    case FileWrite:
    case FileSeek:
    case FileTell:
    case FileSetSize:
    case FileClose:
    case FileLock: {
        const auto open = m_openPaths.find(readU64(data, 0));
        return open == m_openPaths.end() ? std::string() : open->second;
    }
    default: return textAt(data, 0);
    }
}

// Unlike pathOf(), this gives both names of a rename and nothing for requests by handle, whose
// path was checked when the file was opened.
std::vector<std::string> WireAfcServer::namedPaths(std::uint64_t operation, const std::string& data) const
{
    switch (operation) {
    case ReadDirectory:
    case GetFileInfo:
    case RemovePath:
    case MakeDirectory: return {textAt(data, 0)};
    case FileOpen:
    case TruncatePath:
    case SetModificationTime: return {textAt(data, 8)};
    case RenamePath: {
        const std::string from = textAt(data, 0);
        return {from, textAt(data, from.size() + 1)};
    }
    case MakeLink: {
        std::vector<std::string> paths{pathOf(operation, data)};
        // A symbolic link may point anywhere; a hard one names a file.
        if (readU64(data, 0) == static_cast<std::uint64_t>(AfcLinkKind::Hard))
            paths.push_back(textAt(data, 8));
        return paths;
    }
    default: return {};
    }
}

bool WireAfcServer::reachable(const std::string& path) const
{
    if (m_hooks.onlyBelow.empty())
        return true;
    const std::string normal = SimulatedPartition::normalise(path);
    // The added slash keeps a sibling out: with "/Documents" as the limit, "/Documents/a" passes
    // and "/DocumentsOld" does not. The root passes so that a client can list its way down.
    return normal == "/" || normal == m_hooks.onlyBelow || normal.starts_with(m_hooks.onlyBelow + "/");
}

std::string WireAfcServer::operationName(std::uint64_t operation)
{
    switch (operation) {
    case ReadDirectory: return "list";
    case TruncatePath: return "truncate-path";
    case RemovePath: return "remove";
    case MakeDirectory: return "make-folder";
    case GetFileInfo: return "info";
    case GetDeviceInfo: return "device-info";
    case FileOpen: return "open";
    case FileRead: return "read";
    case FileWrite: return "write";
    case FileSeek: return "seek";
    case FileTell: return "tell";
    case FileClose: return "close";
    case FileSetSize: return "truncate";
    case RenamePath: return "rename";
    case FileLock: return "lock";
    case MakeLink: return "link";
    case SetModificationTime: return "set-time";
    // A code without a name still gets a distinct one, such as "op-2" for 0x02.
    default: return "op-" + std::to_string(operation);
    }
}

// The order matters: the request is counted first, then a forced status wins over everything else,
// then the reach check runs. A forced answer skips the operation entirely, so one given to a close
// leaves the file open and its path remembered.
bool WireAfcServer::handle(std::uint64_t operation, const std::string& data, const std::string& payload)
{
    if (m_hooks.received)
        m_hooks.received(operation);
    if (m_hooks.forcedStatus) {
        if (const auto forced = m_hooks.forcedStatus(operation, pathOf(operation, data)))
            return status(*forced);
    }
    // A path out of reach is answered like one that does not exist.
    for (const std::string& path : namedPaths(operation, data))
        if (!reachable(path))
            return status(AFC_E_OBJECT_NOT_FOUND);
    switch (operation) {
    case ReadDirectory: {
        std::vector<std::string> names;
        if (!m_files.readDirectory(textAt(data, 0), names))
            return status(AFC_E_OBJECT_NOT_FOUND);
        // Above the one reachable folder only the way to it shows.
        std::erase_if(names, [&](const std::string& name) {
            return name != "." && name != ".." && !reachable(textAt(data, 0) + "/" + name);
        });
        return reply(Data, joined(names));
    }
    case GetFileInfo: {
        AfcInfo info;
        if (!m_files.fileInfo(textAt(data, 0), info))
            return status(AFC_E_OBJECT_NOT_FOUND);
        return reply(Data, infoBytes(info));
    }
    case GetDeviceInfo: {
        AfcInfo info;
        if (!m_files.deviceInfo(info))
            return status(AFC_E_UNKNOWN_ERROR);
        return reply(Data, infoBytes(info));
    }
    case FileOpen: {
        const std::uint64_t mode = readU64(data, 0);
        const std::string path = textAt(data, 8);
        AfcFileHandle handle = 0;
        // The range is checked on the raw number, before it becomes an enum value. Whatever the
        // reason an open fails, the client is told the object was not found.
        if (mode < 1 || mode > 6 || !m_files.openFile(path, static_cast<AfcOpenMode>(mode), handle))
            return status(AFC_E_OBJECT_NOT_FOUND);
        m_openPaths[handle] = path;
        return reply(FileOpenResult, u64Bytes(handle));
    }
    case FileRead: {
        // A request for 10 MiB gets at most 4 MiB, and the client has to ask again for the rest.
        // The hook is told this capped size before the read, which may be more than the file still
        // holds.
        const std::uint64_t want = std::min(readU64(data, 8), kMaxReadAnswer);
        if (m_hooks.mayMove && !m_hooks.mayMove(want))
            return false;
        std::string bytes(want, '\0');
        std::size_t done = 0;
        if (!m_files.readFile(readU64(data, 0), bytes.data(), bytes.size(), done))
            return status(AFC_E_READ_ERROR);
        // Near the end of the file fewer bytes come back, and just those are sent.
        bytes.resize(done);
        return reply(Data, bytes);
    }
    case FileWrite: {
        if (m_hooks.mayMove && !m_hooks.mayMove(payload.size()))
            return false;
        std::size_t done = 0;
        // A partial write is answered as an error, since the success status carries no count of
        // bytes.
        if (!m_files.writeFile(readU64(data, 0), payload.data(), payload.size(), done) || done != payload.size())
            return status(AFC_E_WRITE_ERROR);
        return status(AFC_E_SUCCESS);
    }
    case FileSeek: {
        // The offset is signed: a seek back from the current place or the end.
        const auto offset = static_cast<std::int64_t>(readU64(data, 16));
        const auto whence = readU64(data, 8);
        // Compared at full width before the cast to int, where a value such as 2^32 would turn
        // into 0, which is SEEK_SET.
        const bool known = whence == SEEK_SET || whence == SEEK_CUR || whence == SEEK_END;
        return status(known && m_files.seekFile(readU64(data, 0), offset, static_cast<int>(whence))
                          ? AFC_E_SUCCESS
                          : AFC_E_INVALID_ARG);
    }
    case FileTell: {
        std::uint64_t position = 0;
        if (!m_files.tellFile(readU64(data, 0), position))
            return status(AFC_E_INVALID_ARG);
        return reply(FileTellResult, u64Bytes(position));
    }
    case FileSetSize:
        // Here the handle comes first and the size second; the truncation by path below has the
        // size first and the path after it.
        return status(m_files.truncateFile(readU64(data, 0), readU64(data, 8)) ? AFC_E_SUCCESS : AFC_E_INVALID_ARG);
    case TruncatePath:
        return status(m_files.truncatePath(textAt(data, 8), readU64(data, 0)) ? AFC_E_SUCCESS : AFC_E_OBJECT_NOT_FOUND);
    case SetModificationTime:
        return status(m_files.setModificationTime(textAt(data, 8), readU64(data, 0)) ? AFC_E_SUCCESS
                                                                                     : AFC_E_OBJECT_NOT_FOUND);
    case MakeLink: {
        const std::uint64_t kind = readU64(data, 0);
        const std::string target = textAt(data, 8);
        const bool known = kind == static_cast<std::uint64_t>(AfcLinkKind::Hard) ||
                           kind == static_cast<std::uint64_t>(AfcLinkKind::Symbolic);
        if (!known)
            return status(AFC_E_INVALID_ARG);
        const auto linkKind = static_cast<AfcLinkKind>(kind);
        if (m_files.makeLink(linkKind, target, pathOf(operation, data)))
            return status(AFC_E_SUCCESS);
        // Relies on errno as makeLink left it, so no call that may change it belongs in between.
        return status(errno == EEXIST ? AFC_E_OBJECT_EXISTS : AFC_E_PERM_DENIED);
    }
    case FileClose: {
        const std::uint64_t handle = readU64(data, 0);
        // The path is forgotten even when the close below fails.
        m_openPaths.erase(handle);
        return status(m_files.closeFile(handle) ? AFC_E_SUCCESS : AFC_E_INVALID_ARG);
    }
    case FileLock: {
        const std::uint64_t op = readU64(data, 8);
        // AFC_LOCK_UN is 8 | 4 and the other lock codes share the 4, so the whole mask is
        // compared: 6 & 12 is 4, which is not an unlock. Any value without both bits is taken as
        // an exclusive lock that does not wait.
        const AfcLockOp lock = (op & AFC_LOCK_UN) == AFC_LOCK_UN ? AfcLockOp::Unlock : AfcLockOp::ExclusiveNonBlocking;
        return status(m_files.lockFile(readU64(data, 0), lock) ? AFC_E_SUCCESS : AFC_E_OP_WOULD_BLOCK);
    }
    case MakeDirectory: return status(m_files.makeDirectory(textAt(data, 0)) ? AFC_E_SUCCESS : AFC_E_PERM_DENIED);
    case RemovePath: return status(m_files.removePath(textAt(data, 0)) ? AFC_E_SUCCESS : AFC_E_PERM_DENIED);
    case RenamePath: {
        const std::string from = textAt(data, 0);
        // The new name starts after the old one and its NUL: at byte 3 for "/a".
        return status(m_files.renamePath(from, textAt(data, from.size() + 1)) ? AFC_E_SUCCESS : AFC_E_PERM_DENIED);
    }
    // An unknown operation gets a status too, so the client can carry on over the same connection.
    default: return status(AFC_E_OP_NOT_SUPPORTED);
    }
}

} // namespace testsupport
