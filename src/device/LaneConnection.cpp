#include "LaneConnection.h"

using platform::mobiledevice::AfcFileHandle;
using platform::mobiledevice::AfcInfo;
using platform::mobiledevice::AfcLinkKind;
using platform::mobiledevice::AfcLockOp;
using platform::mobiledevice::AfcOpenMode;

LaneConnection::LaneConnection(std::shared_ptr<platform::mobiledevice::AfcConnection> inner, std::function<bool()> turn)
    : m_inner(std::move(inner)), m_turn(std::move(turn))
{
}

bool LaneConnection::deviceInfo(AfcInfo& info)
{
    return m_inner->deviceInfo(info);
}

bool LaneConnection::fileInfo(const std::string& path, AfcInfo& info)
{
    return m_inner->fileInfo(path, info);
}

bool LaneConnection::readDirectory(const std::string& path, std::vector<std::string>& names)
{
    return m_inner->readDirectory(path, names);
}

bool LaneConnection::openFile(const std::string& path, AfcOpenMode mode, AfcFileHandle& handle)
{
    return m_inner->openFile(path, mode, handle);
}

bool LaneConnection::readFile(AfcFileHandle handle, char* buffer, std::size_t length, std::size_t& done)
{
    return m_inner->readFile(handle, buffer, length, done);
}

bool LaneConnection::writeFile(AfcFileHandle handle, const char* buffer, std::size_t length, std::size_t& done)
{
    return m_inner->writeFile(handle, buffer, length, done);
}

bool LaneConnection::lockFile(AfcFileHandle handle, AfcLockOp op)
{
    return m_inner->lockFile(handle, op);
}

bool LaneConnection::closeFile(AfcFileHandle handle)
{
    // Closed at once, so that no handle stays open on the device while it waits.
    const bool closed = m_inner->closeFile(handle);
    return m_turn() && closed;
}

bool LaneConnection::makeDirectory(const std::string& path)
{
    return m_inner->makeDirectory(path);
}

bool LaneConnection::removePath(const std::string& path)
{
    return m_inner->removePath(path);
}

bool LaneConnection::renamePath(const std::string& from, const std::string& to)
{
    return m_inner->renamePath(from, to);
}

bool LaneConnection::makeLink(AfcLinkKind kind, const std::string& target, const std::string& linkPath)
{
    return m_inner->makeLink(kind, target, linkPath);
}
