#pragma once

#include "platform/Plist.h"

#include <openssl/ssl.h>

#include <cstddef>
#include <mutex>
#include <string>

namespace testsupport {

// One socket of the test device: raw bytes, property-list messages (a 4-byte
// big-endian length, then the list), and a TLS layer that can be switched on
// and off again over the same socket, as lockdown does around a session.
// Writes may come from two threads (a relayed notification and a reply).
class WireConnection {
public:
    explicit WireConnection(int fd);
    ~WireConnection();
    WireConnection(const WireConnection&) = delete;
    WireConnection& operator=(const WireConnection&) = delete;

    bool readExact(void* buffer, std::size_t length);
    bool writeAll(const void* buffer, std::size_t length);

    // Null at the end of the stream or on a message that does not parse.
    platform::PlistPtr receivePlist();
    bool sendPlist(plist_t message);

    // Answers the peer's handshake as the server.
    bool startTls(SSL_CTX* context);
    // Takes the peer's closing alert and goes on in plain text; the peer does
    // not wait for ours, so none is sent.
    void endTls();
    bool tlsActive() const { return m_ssl != nullptr; }

    // Ends the stream both ways: a read blocked on another thread returns.
    void hangUp();

private:
    // Calls `step(tls, done, want)` until `length` bytes moved; false at the
    // end of the stream or on an error.
    template <class Step>
    bool repeat(std::size_t length, Step step);

    int m_fd;
    SSL* m_ssl = nullptr;
    std::mutex m_writeMutex;
};

} // namespace testsupport
