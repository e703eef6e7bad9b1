/*
 * Plays the device in one device-link session, with a folder standing for the device's storage: a
 * version exchange, then a loop that serves Hello, Backup and Restore messages. A backup is built
 * in a scratch folder, streamed to the computer, and followed by the removal of data files it no
 * longer names. A restore fetches the manifests, then the files the parsed Manifest.mbdb lists,
 * and applies them last. As a rule a helper returns false when the connection is of no more use,
 * which makes run() stop, while a failure that leaves the stream in step goes into an error string
 * and reaches the computer through sendOutcome().
 */
#include "WireBackupServer.h"

#include "backuptool/BackupExtractor.h"
#include "backuptool/FileIo.h"
#include "backuptool/Mbdb.h"
#include "backuptool/SimulatedDeviceBackup.h"
#include "platform/AtomicFile.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace testsupport {

using backupformat::FileIo;
using platform::PlistPtr;

namespace {

// The device link's framing of raw file data: a 32-bit big-endian length
// (the code byte included), a code, then the bytes.
enum BlockCode : char { Success = 0x00, LocalError = 0x06, RemoteError = 0x0b, FileData = 0x0c };

// Offered first in the exchange; the reply is checked for "DLVersionsOk" only, so these numbers
// are not compared with anything here.
constexpr std::uint64_t kLinkVersionMajor = 300;
constexpr std::uint64_t kLinkVersionMinor = 0;
// Compared with == against the reals a Hello lists, which works because 2.0 has an exact binary
// form.
constexpr double kProtocolVersion = 2.0;
// A file name longer than this is a broken peer, not a name.
constexpr std::uint32_t kMaxName = 4096;
// Bounds the buffer in both directions. It limits the blocks sent, not those received: a longer
// one is taken in several parts.
constexpr std::size_t kBlockSize = 64 * 1024;
// What the clients read as "no common protocol version", and as any other failure.
constexpr std::uint64_t kNoCommonVersion = 1;
constexpr std::uint64_t kRequestFailed = 100;
// Fills the text slot of a status that has nothing to say; receiveStatus() treats it like an empty
// text.
constexpr const char* kEmptyParameter = "___EmptyParameterString___";
// What a restore asks for first. downloadFiles() insists on the first two only, so a backup
// without Status.plist can still be restored.
constexpr const char* kManifests[] = {"Manifest.plist", "Manifest.mbdb", "Status.plist"};

PlistPtr text(const std::string& value)
{
    return PlistPtr(plist_new_string(value.c_str()));
}

PlistPtr number(std::uint64_t value)
{
    return PlistPtr(plist_new_uint(value));
}

// Gives the message's name, or an empty string for a null message, a non-array or an empty array.
// Callers can therefore compare the result first, and after a match know they hold a non-empty
// array.
std::string firstText(plist_t message)
{
    if (!message || plist_get_node_type(message) != PLIST_ARRAY || plist_array_get_size(message) == 0)
        return {};
    return platform::plistStringValue(plist_array_get_item(message, 0));
}

// The backup folder's files in the order a device sends them: the data
// first, then the manifests, Manifest.plist (which makes the backup
// complete) last. The computer writes its own Info.plist.
std::vector<std::string> sendingOrder(const std::string& folder, bool& ok)
{
    // The order here is the order of sending: the last loop walks this array, not what the
    // directory happened to yield.
    static constexpr const char* kSentLast[] = {"Manifest.mbdb", "Status.plist", "Manifest.plist"};
    std::vector<std::string> names;
    std::vector<std::string> last;
    DIR* dir = ::opendir(folder.c_str());
    // Tells a folder that cannot be opened from an empty one, as both give an empty list.
    ok = dir != nullptr;
    while (const dirent* entry = dir ? ::readdir(dir) : nullptr) {
        const std::string name = entry->d_name;
        const bool sentLast = std::find(std::begin(kSentLast), std::end(kSentLast), name) != std::end(kSentLast);
        if (sentLast)
            last.push_back(name);
        else if (name != "." && name != ".." && name != "Info.plist")
            names.push_back(name);
    }
    if (dir)
        ::closedir(dir);
    // readdir() promises no order; sorting makes the sequence of files repeatable.
    std::sort(names.begin(), names.end());
    for (const char* name : kSentLast)
        if (std::find(last.begin(), last.end(), name) != last.end())
            names.push_back(name);
    return names;
}

// A folder of its own beside the device's files, gone with this object.
class Scratch {
public:
    // mkdtemp() replaces the six X's in the string itself, so m_path then holds the real name. An
    // empty path is the sign of failure that backup() and restore() test.
    explicit Scratch(const std::string& parent) : m_path(parent + "/.backup-XXXXXX")
    {
        if (!::mkdtemp(m_path.data()))
            m_path.clear();
    }
    ~Scratch()
    {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    // A copy would remove the folder while the other object still used it.
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

} // namespace

// The connection is held by reference and must outlive this object; the strings and hooks are its
// own.
WireBackupServer::WireBackupServer(WireConnection& connection, std::string deviceFolder, std::string identifier,
                                   Hooks hooks)
    : m_connection(connection), m_folder(std::move(deviceFolder)), m_identifier(std::move(identifier)),
      m_hooks(std::move(hooks))
{
}

// Requests are served one at a time, each to its end before the next message is read. A request
// with an unknown name gets a failure outcome and the loop goes on; only a failed helper or
// another kind of message ends it.
void WireBackupServer::run()
{
    if (!exchangeVersions())
        return;
    while (PlistPtr message = m_connection.receivePlist()) {
        const std::string kind = firstText(message.get());
        if (kind != "DLMessageProcessMessage")
            return; // DLMessageDisconnect, or a message out of place
        // Borrowed from `message`, so it is valid only until this turn of the loop ends.
        plist_t body = plist_array_get_item(message.get(), 1);
        const std::string name = platform::plistString(body, "MessageName").value_or("");
        bool served = false;
        if (name == "Hello")
            served = answerHello(body);
        else if (name == "Backup")
            served = backup(body);
        else if (name == "Restore")
            served = restore(body);
        else
            served = sendOutcome("the request " + name + " is not served");
        if (!served)
            return;
    }
}

// Appending hands the node to the array, hence release(): without it both the array and the
// PlistPtr would free it.
bool WireBackupServer::sendArray(std::vector<PlistPtr> items)
{
    PlistPtr array(plist_new_array());
    for (PlistPtr& item : items)
        plist_array_append_item(array.get(), item.release());
    return m_connection.sendPlist(array.get());
}

// The device speaks first. The sequence is ["DLMessageVersionExchange", 300, 0] out,
// ["DLMessageVersionExchange", "DLVersionsOk"] in, ["DLMessageDeviceReady"] out; no request is
// read before that.
bool WireBackupServer::exchangeVersions()
{
    std::vector<PlistPtr> offer;
    offer.push_back(text("DLMessageVersionExchange"));
    offer.push_back(number(kLinkVersionMajor));
    offer.push_back(number(kLinkVersionMinor));
    if (!sendArray(std::move(offer)))
        return false;
    const PlistPtr reply = m_connection.receivePlist();
    // The name test comes first because it also covers a null reply, which ends the condition
    // before the array calls.
    if (firstText(reply.get()) != "DLMessageVersionExchange" || plist_array_get_size(reply.get()) < 2 ||
        platform::plistStringValue(plist_array_get_item(reply.get(), 1)) != "DLVersionsOk")
        return false;
    std::vector<PlistPtr> ready;
    ready.push_back(text("DLMessageDeviceReady"));
    return sendArray(std::move(ready));
}

// Versions [2.0, 2.1] give ErrorCode 0 and ProtocolVersion 2.0; [2.1] alone gives ErrorCode 1 and
// no version. Both return true once sent, so a computer without a common version may still send
// another message.
bool WireBackupServer::answerHello(plist_t message)
{
    bool common = false;
    plist_t versions = plist_dict_get_item(message, "SupportedProtocolVersions");
    // A missing or non-array list gives no turns and so no common version. An entry that is not a
    // real leaves `value` at 0 and cannot match.
    for (uint32_t i = 0; versions && plist_get_node_type(versions) == PLIST_ARRAY && i < plist_array_get_size(versions);
         ++i) {
        plist_t version = plist_array_get_item(versions, i);
        double value = 0;
        if (plist_get_node_type(version) == PLIST_REAL)
            plist_get_real_val(version, &value);
        common = common || value == kProtocolVersion;
    }
    PlistPtr response(plist_new_dict());
    plist_dict_set_item(response.get(), "MessageName", plist_new_string("Response"));
    plist_dict_set_item(response.get(), "ErrorCode", plist_new_uint(common ? 0 : kNoCommonVersion));
    if (common)
        plist_dict_set_item(response.get(), "ProtocolVersion", plist_new_real(kProtocolVersion));
    std::vector<PlistPtr> items;
    items.push_back(text("DLMessageProcessMessage"));
    items.push_back(std::move(response));
    return sendArray(std::move(items));
}

// An empty string means success, so a caller that reports a failure must pass some text: "" sends
// ErrorCode 0, anything else sends 100 with the text as ErrorDescription.
bool WireBackupServer::sendOutcome(const std::string& error)
{
    PlistPtr outcome(plist_new_dict());
    plist_dict_set_item(outcome.get(), "ErrorCode", plist_new_uint(error.empty() ? 0 : kRequestFailed));
    if (!error.empty())
        plist_dict_set_item(outcome.get(), "ErrorDescription", plist_new_string(error.c_str()));
    std::vector<PlistPtr> items;
    items.push_back(text("DLMessageProcessMessage"));
    items.push_back(std::move(outcome));
    return sendArray(std::move(items));
}

// Serves for name lengths, for block lengths and, as 0, for the end of the file list. A length of
// 5 goes out as 00 00 00 05.
bool WireBackupServer::sendLength(std::uint32_t length)
{
    const std::uint32_t wire = htonl(length);
    return m_connection.writeAll(&wire, sizeof wire);
}

bool WireBackupServer::receiveLength(std::uint32_t& length)
{
    std::uint32_t wire = 0;
    if (!m_connection.readExact(&wire, sizeof wire))
        return false;
    length = ntohl(wire);
    return true;
}

// The source becomes a folder name, on the computer for a backup and in the scratch folder for a
// restore, so it must be a single path component: "a/b" is refused. `refusal` is left untouched
// when the request is acceptable, so it has to come in empty.
std::string WireBackupServer::sourceOf(plist_t message, std::string& refusal) const
{
    const std::string target = platform::plistString(message, "TargetIdentifier").value_or("");
    const std::string source = platform::plistString(message, "SourceIdentifier").value_or(target);
    if (target != m_identifier)
        refusal = "this device is " + m_identifier + ", not " + target;
    else if (!backupformat::BackupExtractor::isSafeRelativePath(source) || source.find('/') != std::string::npos)
        refusal = "no backup can be named " + source;
    return source;
}

bool WireBackupServer::backup(plist_t message)
{
    std::string refusal;
    const std::string source = sourceOf(message, refusal);
    if (!refusal.empty())
        return sendOutcome(refusal);
    // Lives until this method returns, so the backup is on disk for the whole upload and gone on
    // each way out.
    Scratch scratch(m_folder);
    std::string error;
    if (scratch.path().empty()) {
        error = "no room for the backup on the device";
    } else if (backupformat::SimulatedDeviceBackup::run(m_folder, m_identifier, scratch.path(), error)) {
        // The folder is made under the device's identifier but sent under the name the request
        // gave: <scratch>/<identifier>/f becomes <source>/f on the computer.
        const std::string made = scratch.path() + "/" + m_identifier;
        bool listed = false;
        // The clean-up waits for an upload without errors, so that a failed backup does not cost
        // the computer its older data files.
        if (!uploadFolder(made, source, error) ||
            (error.empty() && !removeStaleFiles(source, sendingOrder(made, listed), error)))
            return false;
    }
    return sendOutcome(error);
}

// Takes up to two round trips: a listing, then a removal if anything is stale. With X and Y
// listed, both data file names, and only X in `kept`, it removes prefix/Y. Names that
// isDataFileName() rejects stay, whatever `kept` says.
bool WireBackupServer::removeStaleFiles(const std::string& prefix, const std::vector<std::string>& kept,
                                        std::string& error)
{
    std::vector<PlistPtr> list;
    list.push_back(text("DLContentsOfDirectory"));
    list.push_back(text(prefix));
    PlistPtr contents;
    // A status error on the listing does not fail the backup; this text goes no further. An answer
    // without a dictionary leaves the loop below nothing to remove.
    std::string computerError;
    if (!sendArray(std::move(list)) || !receiveStatus(computerError, &contents))
        return false;
    PlistPtr stale(plist_new_array());
    plist_dict_iter it = nullptr;
    if (contents && plist_get_node_type(contents.get()) == PLIST_DICT)
        plist_dict_new_iter(contents.get(), &it);
    // A null entry marks the end, which is also what the first turn sees when there is no
    // iterator. The library allocates each key for the caller, so it is copied and freed at once.
    for (;;) {
        char* key = nullptr;
        plist_t entry = nullptr;
        if (it)
            plist_dict_next_item(contents.get(), it, &key, &entry);
        if (!entry)
            break;
        const std::string name = key;
        std::free(key);
        if (backupformat::Mbdb::isDataFileName(name) && std::find(kept.begin(), kept.end(), name) == kept.end())
            plist_array_append_item(stale.get(), plist_new_string((prefix + "/" + name).c_str()));
    }
    std::free(it);
    if (plist_array_get_size(stale.get()) == 0)
        return true;
    std::vector<PlistPtr> removal;
    removal.push_back(text("DLMessageRemoveItems"));
    removal.push_back(std::move(stale));
    removal.push_back(PlistPtr(plist_new_dict()));
    removal.push_back(PlistPtr(plist_new_real(0.0)));
    return sendArray(std::move(removal)) && receiveStatus(error);
}

// The order on the wire is announcement, files, a zero length, then the computer's status. A
// listing or read failure stops the files but not the last two steps, which keeps the stream in
// step for the outcome message.
bool WireBackupServer::uploadFolder(const std::string& folder, const std::string& prefix, std::string& error)
{
    bool listed = false;
    const std::vector<std::string> names = sendingOrder(folder, listed);
    std::uint64_t total = 0;
    for (const std::string& name : names) {
        struct stat info {};
        // Two files of 100 and 50 bytes announce 150. The sum is used for the announcement only:
        // uploadFile() reads each file to its end, whatever size was found here.
        if (::stat((folder + "/" + name).c_str(), &info) == 0)
            total += static_cast<std::uint64_t>(info.st_size);
    }
    std::vector<PlistPtr> announce;
    announce.push_back(text("DLMessageUploadFiles"));
    announce.push_back(PlistPtr(plist_new_dict()));
    announce.push_back(PlistPtr(plist_new_real(0.0)));
    announce.push_back(number(total));
    if (!sendArray(std::move(announce)))
        return false;
    // Set after the announcement, when the computer already waits for names: the loop then sends
    // none and the zero length closes the list.
    if (!listed)
        error = "cannot list the backup made on the device";
    for (const std::string& name : names) {
        if (!error.empty())
            break;
        // Leaves without the closing zero or the status, so the transfer really breaks off between
        // two files. With no hook set, every file may go.
        if (m_hooks.mayUploadFile && !m_hooks.mayUploadFile())
            return false;
        // A failure with `error` set is not a broken stream: the next turn leaves the loop and the
        // transfer is closed properly.
        if (!uploadFile(prefix + "/" + name, folder + "/" + name, error) && error.empty())
            return false;
    }
    // No more files; then the computer says how it went.
    std::string computerError;
    if (!sendLength(0) || !receiveStatus(computerError))
        return false;
    // An error on the device comes first, as the computer's status may only be a consequence of
    // it.
    if (error.empty())
        error = computerError;
    return true;
}

// False with `error` empty when the connection failed, with `error` set when
// the file could not be read on the device (the computer was told).
bool WireBackupServer::uploadFile(const std::string& name, const std::string& hostPath, std::string& error)
{
    const auto sendName = [&](const std::string& value) {
        return sendLength(static_cast<std::uint32_t>(value.size())) &&
               m_connection.writeAll(value.data(), value.size());
    };
    // The length counts the code byte: five bytes of data go as length 6, 0x0c and the bytes, and
    // the closing success block as length 1 and 0x00.
    const auto sendBlock = [&](char code, const char* bytes, std::size_t size) {
        return sendLength(static_cast<std::uint32_t>(size + 1)) && m_connection.writeAll(&code, 1) &&
               (size == 0 || m_connection.writeAll(bytes, size));
    };
    // The protocol has two name slots before the data of each file; both carry the path in the
    // backup folder.
    if (!sendName(name) || !sendName(name))
        return false;
    std::string readError;
    FileIo::Fd input = FileIo::openForReading(hostPath, readError);
    std::vector<char> buffer(kBlockSize);
    // A file that did not open skips the loop and reaches the error block with the reason from
    // opening. A count of 0 is the end of the file, so an empty file sends the success block
    // alone.
    for (std::size_t count = 0; input.valid();) {
        if (!FileIo::readChunk(input.get(), buffer.data(), buffer.size(), count, readError))
            break;
        if (count == 0)
            return sendBlock(Success, nullptr, 0);
        if (!sendBlock(FileData, buffer.data(), count))
            return false;
    }
    // The result of sending the block is not needed: the return is false either way, and
    // uploadFolder() still has a zero length to send, which checks the connection again.
    error = readError;
    sendBlock(RemoteError, readError.data(), readError.size());
    return false;
}

// Expects [name, code, text] and perhaps a fourth item with the content. A non-zero code still
// returns true, with `error` set, since the stream is intact. Code 0 leaves `error` as it was, so
// an earlier text survives.
bool WireBackupServer::receiveStatus(std::string& error, PlistPtr* content)
{
    const PlistPtr status = m_connection.receivePlist();
    if (firstText(status.get()) != "DLMessageStatusResponse" || plist_array_get_size(status.get()) < 3)
        return false;
    // The item belongs to `status`, which is freed on return, hence the copy.
    if (content && plist_array_get_size(status.get()) > 3)
        content->reset(plist_copy(plist_array_get_item(status.get(), 3)));
    std::uint64_t code = 0;
    plist_t codeNode = plist_array_get_item(status.get(), 1);
    if (plist_get_node_type(codeNode) == PLIST_UINT)
        plist_get_uint_val(codeNode, &code);
    // The computer sends its -1 and -13 as 64-bit numbers; anything but 0 failed.
    if (code != 0) {
        const std::string text = platform::plistStringValue(plist_array_get_item(status.get(), 2));
        // The cast brings the sign back: -13 arrives as 18446744073709551603 and is printed as
        // -13.
        error = "the computer reported status " + std::to_string(static_cast<std::int64_t>(code)) +
                (text.empty() || text == kEmptyParameter ? "" : ": " + text);
    }
    return true;
}

// Downloads in two rounds, because the names of the data files are known only from Manifest.mbdb.
// Everything is staged in the scratch folder first, and the device's data is touched only if each
// earlier step left `error` empty.
bool WireBackupServer::restore(plist_t message)
{
    std::string refusal;
    const std::string source = sourceOf(message, refusal);
    if (!refusal.empty())
        return sendOutcome(refusal);
    Scratch scratch(m_folder);
    if (scratch.path().empty())
        return sendOutcome("no room for the restore on the device");
    const std::string staged = scratch.path() + "/" + source;
    if (::mkdir(staged.c_str(), 0700) != 0)
        return sendOutcome("no room for the restore on the device");

    std::vector<std::string> names;
    // For the source "abc" this asks for "abc/Manifest.plist" and so on; the files arrive directly
    // in `staged`, without the "abc/".
    for (const char* manifest : kManifests)
        names.push_back(source + "/" + manifest);
    std::string error;
    if (!downloadFiles(names, staged, error))
        return false;
    std::vector<backupformat::MbdbRecord> records;
    std::string mbdb;
    // The manifest may have up to 1 GiB. Text left by the parser is kept; the general message
    // covers a failed read, which sets none.
    if (error.empty() && (!platform::readWholeFile(staged + "/Manifest.mbdb", mbdb, 1u << 30) ||
                          !backupformat::Mbdb::parse(mbdb, records, error)))
        error = error.empty() ? "the backup has no readable Manifest.mbdb" : error;
    names.clear();
    // Only regular files have content to fetch. If there are none, the second request is not sent
    // at all.
    for (const backupformat::MbdbRecord& record : records)
        if (record.isRegularFile())
            names.push_back(source + "/" + record.fileName());
    if (error.empty() && !names.empty() && !downloadFiles(names, staged, error))
        return false;
    plist_t options = plist_dict_get_item(message, "Options");
    if (error.empty())
        backupformat::SimulatedDeviceBackup::restore(m_folder, staged, platform::plistString(options, "Password"),
                                                     error);
    // Set anew by each restore, so a failed one clears what an earlier one left. An absent option
    // counts as true.
    m_restartDue = error.empty() && platform::plistBool(options, "RestoreShouldReboot").value_or(true);
    return sendOutcome(error);
}

// After the request the computer sends, for each file, a name and its blocks, then a zero length
// and a status. False means the stream broke or an unrequested name came; a local write failure is
// put in `error` and the remaining files are still read.
bool WireBackupServer::downloadFiles(const std::vector<std::string>& names, const std::string& folder,
                                     std::string& error)
{
    PlistPtr list(plist_new_array());
    for (const std::string& name : names)
        plist_array_append_item(list.get(), plist_new_string(name.c_str()));
    std::vector<PlistPtr> request;
    request.push_back(text("DLMessageDownloadFiles"));
    request.push_back(std::move(list));
    request.push_back(PlistPtr(plist_new_dict()));
    request.push_back(PlistPtr(plist_new_real(0.0)));
    if (!sendArray(std::move(request)))
        return false;
    for (;;) {
        std::uint32_t length = 0;
        if (!receiveLength(length))
            return false;
        if (length == 0)
            break;
        // Checked before the string is allocated, so a wild length costs no memory.
        if (length > kMaxName)
            return false;
        std::string name(length, '\0');
        if (!m_connection.readExact(name.data(), name.size()))
            return false;
        // Only what was asked for, and only by its own last component.
        if (std::find(names.begin(), names.end(), name) == names.end())
            return false;
        if (!receiveFile(folder + "/" + std::filesystem::path(name).filename().string(), error))
            return false;
    }
    // Kept only as detail for the message below. Alone it does not fail the download, since the
    // computer may report a status for a data file it lacks.
    std::string computerError;
    if (!receiveStatus(computerError))
        return false;
    // A manifest the computer does not have leaves no backup to restore; a
    // missing data file shows when the restore reads it.
    for (const char* manifest : {"Manifest.plist", "Manifest.mbdb"}) {
        // Both rounds of a restore pass through here; the second asks for no manifests, so it
        // skips this test.
        const bool asked = std::any_of(names.begin(), names.end(), [&](const std::string& name) {
            return std::filesystem::path(name).filename() == manifest;
        });
        if (asked && error.empty() && ::access((folder + "/" + manifest).c_str(), F_OK) != 0)
            error = "the computer's backup has no " + std::string(manifest) +
                    (computerError.empty() ? "" : " (" + computerError + ")");
    }
    return true;
}

// Blocks until the success block; a file the computer could not read ends
// with its error block and is not kept. False only when the stream breaks.
bool WireBackupServer::receiveFile(const std::string& hostPath, std::string& error)
{
    // A failure to open or write is remembered, not returned: the rest of the file's blocks must
    // still be read, or the next name would be looked for in the middle of the data.
    std::string writeError;
    FileIo::Fd output = FileIo::createFile(hostPath, false, writeError);
    std::vector<char> buffer(kBlockSize);
    for (;;) {
        std::uint32_t length = 0;
        char code = 0;
        // The length includes the code byte, so 0 is malformed, and `length - 1` below would wrap
        // to 4294967295.
        if (!receiveLength(length) || length == 0 || !m_connection.readExact(&code, 1))
            return false;
        // A payload of 150000 bytes is taken as 65536, 65536 and 18928. The text of an error block
        // is read here too, and dropped.
        for (std::uint32_t left = length - 1; left > 0;) {
            const std::size_t part = std::min<std::size_t>(left, buffer.size());
            if (!m_connection.readExact(buffer.data(), part))
                return false;
            // Dropping the descriptor makes valid() false, so later data is read but not written
            // and the final test fails.
            if (code == FileData && output.valid() && !FileIo::writeAll(output.get(), buffer.data(), part, writeError))
                output = FileIo::Fd();
            left -= static_cast<std::uint32_t>(part);
        }
        if (code == FileData)
            continue;
        // Closing is part of the test because a write error may show only then; in that case the
        // file is removed below.
        if (code == Success && output.valid() && output.close(writeError))
            return true;
        ::unlink(hostPath.c_str());
        // Only a local failure is reported. A file the computer could not send leaves `error`
        // alone and is simply absent.
        if (code == Success && error.empty())
            error = "cannot write " + hostPath + ": " + writeError;
        return true;
    }
}

} // namespace testsupport
