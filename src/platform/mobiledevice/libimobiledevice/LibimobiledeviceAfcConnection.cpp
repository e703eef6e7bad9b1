#include "LibimobiledeviceAfcConnection.h"

#include "AfcLists.h"
#include "AfcTransfer.h"
#include "LibimobiledeviceCodes.h"

#include <sys/socket.h>
#include <sys/stat.h>

namespace platform::mobiledevice {

namespace {

// The list a request answers with; null when the request failed or answered nothing.
template <class Request>
AfcListPtr requestList(Request request)
{
    char** list = nullptr;
    const bool ok = request(&list);
    AfcListPtr owned(list);
    if (!ok)
        owned.reset();
    return owned;
}

// The socket a file-service client talks over. The library offers no getter
// for it: a file-service client begins with its service client, and that with
// its connection (the layout of every release so far). -1 when what is found
// there is not a socket.
int clientSocket(afc_client_t client)
{
    if (!client)
        return -1;
    const auto service = *reinterpret_cast<void* const*>(client);
    const auto connection = service ? *static_cast<const idevice_connection_t*>(service) : nullptr;
    int fd = -1;
    if (!connection || idevice_connection_get_fd(connection, &fd) != IDEVICE_E_SUCCESS || fd < 0)
        return -1;
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode) ? fd : -1;
}

} // namespace

LibimobiledeviceAfcConnection::LibimobiledeviceAfcConnection(AfcClientPtr client, std::shared_ptr<const void> owner)
    : m_owner(std::move(owner)), m_client(std::move(client)), m_socket(clientSocket(m_client.get()))
{
}

void LibimobiledeviceAfcConnection::interrupt()
{
    m_lost = true;
    if (m_socket >= 0)
        ::shutdown(m_socket, SHUT_RDWR);
}

bool LibimobiledeviceAfcConnection::succeeded(afc_error_t error)
{
    if (afcConnectionLost(error))
        m_lost = true;
    return error == AFC_E_SUCCESS;
}

bool LibimobiledeviceAfcConnection::deviceInfo(AfcInfo& info)
{
    const auto list = requestList([&](char*** out) { return succeeded(afc_get_device_info(m_client.get(), out)); });
    if (!list)
        return false;
    info = afcInfoFromList(list.get());
    return true;
}

bool LibimobiledeviceAfcConnection::fileInfo(const std::string& path, AfcInfo& info)
{
    const auto list = requestList(
        [&](char*** out) { return succeeded(afc_get_file_info(m_client.get(), path.c_str(), out)); });
    if (!list)
        return false;
    info = afcInfoFromList(list.get());
    return true;
}

bool LibimobiledeviceAfcConnection::readDirectory(const std::string& path, std::vector<std::string>& names)
{
    const auto list = requestList(
        [&](char*** out) { return succeeded(afc_read_directory(m_client.get(), path.c_str(), out)); });
    if (!list)
        return false;
    names = namesFromList(list.get());
    return true;
}

bool LibimobiledeviceAfcConnection::openFile(const std::string& path, AfcOpenMode mode, AfcFileHandle& handle)
{
    uint64_t opened = 0;
    if (!succeeded(afc_file_open(m_client.get(), path.c_str(), afcFileMode(mode), &opened)))
        return false;
    handle = opened;
    return true;
}

bool LibimobiledeviceAfcConnection::readFile(AfcFileHandle handle, char* buffer, std::size_t length, std::size_t& done)
{
    return transferFully(
        length, AfcDirection::Read,
        [&](std::size_t offset, std::uint32_t want, std::uint32_t& moved) {
            return succeeded(afc_file_read(m_client.get(), handle, buffer + offset, want, &moved));
        },
        done);
}

bool LibimobiledeviceAfcConnection::writeFile(AfcFileHandle handle, const char* buffer, std::size_t length,
                                              std::size_t& done)
{
    return transferFully(
        length, AfcDirection::Write,
        [&](std::size_t offset, std::uint32_t want, std::uint32_t& moved) {
            return succeeded(afc_file_write(m_client.get(), handle, buffer + offset, want, &moved));
        },
        done);
}

bool LibimobiledeviceAfcConnection::lockFile(AfcFileHandle handle, AfcLockOp op)
{
    return succeeded(afc_file_lock(m_client.get(), handle, afcLockOperation(op)));
}

bool LibimobiledeviceAfcConnection::closeFile(AfcFileHandle handle)
{
    return succeeded(afc_file_close(m_client.get(), handle));
}

bool LibimobiledeviceAfcConnection::makeDirectory(const std::string& path)
{
    return succeeded(afc_make_directory(m_client.get(), path.c_str()));
}

bool LibimobiledeviceAfcConnection::removePath(const std::string& path)
{
    return succeeded(afc_remove_path(m_client.get(), path.c_str()));
}

bool LibimobiledeviceAfcConnection::renamePath(const std::string& from, const std::string& to)
{
    return succeeded(afc_rename_path(m_client.get(), from.c_str(), to.c_str()));
}

bool LibimobiledeviceAfcConnection::makeLink(AfcLinkKind kind, const std::string& target, const std::string& linkPath)
{
    return succeeded(afc_make_link(m_client.get(), kind == AfcLinkKind::Hard ? AFC_HARDLINK : AFC_SYMLINK,
                                   target.c_str(), linkPath.c_str()));
}

} // namespace platform::mobiledevice
