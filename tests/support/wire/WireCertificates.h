#pragma once

#include "platform/Plist.h"

#include <openssl/evp.h>
#include <openssl/ssl.h>

#include <memory>
#include <string>

namespace testsupport {

// The keys of the test device and of the computers it pairs with, made once
// per process (RSA keys take a while), and the certificates built from them.
class WireCertificates {
public:
    static const WireCertificates& shared();

    // The device's public key as lockdown hands it out ("DevicePublicKey").
    std::string devicePublicKeyPem() const;
    // A complete pair record, as the computer keeps it once paired: the root,
    // host and device certificates, the private keys, HostID and SystemBUID.
    platform::PlistPtr makePairRecord(const std::string& hostId, const std::string& systemBuid) const;
    // A TLS server context that presents `deviceCertificatePem` with the
    // device's key and accepts the protocol versions old devices speak.
    std::unique_ptr<SSL_CTX, void (*)(SSL_CTX*)> serverContext(const std::string& deviceCertificatePem) const;

private:
    WireCertificates();

    using Key = std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)>;
    Key m_deviceKey;
    Key m_rootKey;
    Key m_hostKey;
};

} // namespace testsupport
