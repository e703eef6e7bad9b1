/*
 * Moves exact byte counts and length-prefixed plists over one socket, in plain or through TLS.
 * repeat() looks at m_ssl at each step, so startTls() and endTls() switch later transfers without
 * a new connection. Writes and the switch share a mutex; reads take no lock, so reading needs to
 * stay with the thread that switches.
 */
#include "WireConnection.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace testsupport {

namespace {
// Larger messages are refused rather than allocated.
constexpr std::uint32_t kMaxPlistSize = 64 * 1024 * 1024;
} // namespace

// Takes over the descriptor; the destructor closes it.
WireConnection::WireConnection(int fd) : m_fd(fd) {}

WireConnection::~WireConnection()
{
    if (m_ssl)
        SSL_free(m_ssl);
    ::close(m_fd);
}

// Calls `step` until all bytes have moved. A length of 0 succeeds without a call; an end of stream
// midway is a failure.
template <class Step>
bool WireConnection::repeat(std::size_t length, Step step)
{
    std::size_t done = 0;
    while (done < length) {
        // Keeps the count within the int that SSL_read() and SSL_write() take.
        const std::size_t want = std::min<std::size_t>(length - done, 1 << 30);
        const ssize_t n = step(m_ssl != nullptr, done, want);
        if (n < 0 && !m_ssl && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool WireConnection::readExact(void* buffer, std::size_t length)
{
    auto* out = static_cast<char*>(buffer);
    return repeat(length, [&](bool tls, std::size_t done, std::size_t want) -> ssize_t {
        return tls ? SSL_read(m_ssl, out + done, int(want)) : ::recv(m_fd, out + done, want, 0);
    });
}

bool WireConnection::writeAll(const void* buffer, std::size_t length)
{
    std::lock_guard lock(m_writeMutex);
    const auto* in = static_cast<const char*>(buffer);
    return repeat(length, [&](bool tls, std::size_t done, std::size_t want) -> ssize_t {
        // MSG_NOSIGNAL turns a vanished peer into a failed call instead of a SIGPIPE that would
        // end the process.
        return tls ? SSL_write(m_ssl, in + done, int(want)) : ::send(m_fd, in + done, want, MSG_NOSIGNAL);
    });
}

platform::PlistPtr WireConnection::receivePlist()
{
    std::uint32_t size = 0;
    if (!readExact(&size, sizeof size))
        return nullptr;
    size = ntohl(size);
    if (size == 0 || size > kMaxPlistSize)
        return nullptr;
    std::vector<char> bytes(size);
    if (!readExact(bytes.data(), size))
        return nullptr;
    return platform::parsePlist(bytes.data(), bytes.size());
}

bool WireConnection::sendPlist(plist_t message)
{
    const std::string xml = platform::plistToXml(message);
    // Length and body go out in one writeAll(), under one lock, so messages from two threads
    // cannot interleave.
    std::string framed(4, '\0');
    const std::uint32_t size = htonl(static_cast<std::uint32_t>(xml.size()));
    std::memcpy(framed.data(), &size, sizeof size);
    framed += xml;
    return writeAll(framed.data(), framed.size());
}

bool WireConnection::startTls(SSL_CTX* context)
{
    SSL* ssl = SSL_new(context);
    if (!ssl)
        return false;
    SSL_set_fd(ssl, m_fd);
    if (SSL_accept(ssl) != 1) {
        SSL_free(ssl);
        return false;
    }
    // The handshake is over by now; until m_ssl is set, writes still go in plain.
    std::lock_guard lock(m_writeMutex);
    m_ssl = ssl;
    return true;
}

void WireConnection::endTls()
{
    if (!m_ssl)
        return;
    char byte = 0;
    // Waits for the peer's closing TLS record, which would otherwise be read later as plain data.
    SSL_read(m_ssl, &byte, 1);
    std::lock_guard lock(m_writeMutex);
    SSL_free(m_ssl);
    m_ssl = nullptr;
}

void WireConnection::hangUp()
{
    ::shutdown(m_fd, SHUT_RDWR);
}

} // namespace testsupport
