/*
 * Makes the keys, certificates and TLS context with which the test device pairs and encrypts.
 * Three RSA keys are created with the shared object, and the root key signs the root, host and
 * device certificates. makePairRecord() issues these as PEM text; serverContext() later takes a
 * device certificate back and joins it to the device key. That works only within one process, as
 * the keys are not stored.
 */
#include "WireCertificates.h"

#include <openssl/bio.h>
#include <openssl/core_dispatch.h>
#include <openssl/encoder.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace testsupport {

namespace {

using X509Ptr = std::unique_ptr<X509, void (*)(X509*)>;
using BioPtr = std::unique_ptr<BIO, void (*)(BIO*)>;

// The caller owns the key. Throwing on failure means that a constructed WireCertificates holds no
// null key.
EVP_PKEY* newRsaKey()
{
    EVP_PKEY* key = EVP_RSA_gen(2048);
    if (!key)
        throw std::runtime_error("cannot make an RSA key");
    return key;
}

// The pointer leads into the BIO's own buffer, which has no terminating null and goes with the
// BIO, hence the copy by size.
std::string bioText(BIO* bio)
{
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(size));
}

// A certificate for `subjectKey`, signed by `issuerKey` (itself when they are the same).
X509Ptr certificate(EVP_PKEY* subjectKey, EVP_PKEY* issuerKey, long serial, bool authority)
{
    X509Ptr cert(X509_new(), X509_free);
    // The field counts from zero, so 2 means X.509 version 3, the one that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
    // Ten years of 365 days, 315360000 seconds, counted from now.
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 60L * 60 * 24 * 365 * 10);
    X509_set_pubkey(cert.get(), subjectKey);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert.get(), cert.get(), nullptr, nullptr, 0);
    if (X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &context, NID_basic_constraints,
                                                  authority ? "critical,CA:TRUE" : "critical,CA:FALSE")) {
        X509_add_ext(cert.get(), ext, -1);
        // X509_add_ext() stores a copy, so this one is still ours to free.
        X509_EXTENSION_free(ext);
    }
    // Comes last because the signature covers everything set above; a later change would make it
    // invalid.
    if (!X509_sign(cert.get(), issuerKey, EVP_sha256()))
        throw std::runtime_error("cannot sign a certificate");
    return cert;
}

std::string certificatePem(X509* cert)
{
    BioPtr bio(BIO_new(BIO_s_mem()), BIO_free_all);
    PEM_write_bio_X509(bio.get(), cert);
    return bioText(bio.get());
}

// PKCS#1, the form the library reads keys of a pair record in.
std::string privateKeyPem(EVP_PKEY* key)
{
    BioPtr bio(BIO_new(BIO_s_mem()), BIO_free_all);
    PEM_write_bio_PrivateKey_traditional(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    return bioText(bio.get());
}

void setData(plist_t dict, const char* key, const std::string& bytes)
{
    plist_dict_set_item(dict, key, plist_new_data(bytes.data(), bytes.size()));
}

} // namespace

// The language runs this initialisation once, even when several threads arrive together; the
// others wait for it.
const WireCertificates& WireCertificates::shared()
{
    static const WireCertificates certificates;
    return certificates;
}

WireCertificates::WireCertificates()
    : m_deviceKey(newRsaKey(), EVP_PKEY_free), m_rootKey(newRsaKey(), EVP_PKEY_free),
      m_hostKey(newRsaKey(), EVP_PKEY_free)
{
}

std::string WireCertificates::devicePublicKeyPem() const
{
    // "RSA PUBLIC KEY" (PKCS#1), which the library's pairing expects.
    BioPtr bio(BIO_new(BIO_s_mem()), BIO_free_all);
    // "type-specific" selects PKCS#1 for an RSA key; the usual public key PEM would be headed
    // "PUBLIC KEY". Without an encoder the result is an empty string.
    OSSL_ENCODER_CTX* encoder = OSSL_ENCODER_CTX_new_for_pkey(m_deviceKey.get(), OSSL_KEYMGMT_SELECT_PUBLIC_KEY, "PEM",
                                                              "type-specific", nullptr);
    if (encoder)
        OSSL_ENCODER_to_bio(encoder, bio.get());
    OSSL_ENCODER_CTX_free(encoder);
    return bioText(bio.get());
}

platform::PlistPtr WireCertificates::makePairRecord(const std::string& hostId, const std::string& systemBuid) const
{
    // One issuer signs all three, so each gets its own serial number. Every call issues new
    // certificates for the same keys. The device's private key stays out of the record, as the
    // computer has no use for it.
    const X509Ptr root = certificate(m_rootKey.get(), m_rootKey.get(), 0, true);
    const X509Ptr host = certificate(m_hostKey.get(), m_rootKey.get(), 1, false);
    const X509Ptr device = certificate(m_deviceKey.get(), m_rootKey.get(), 2, false);
    platform::PlistPtr record(plist_new_dict());
    setData(record.get(), "RootCertificate", certificatePem(root.get()));
    setData(record.get(), "RootPrivateKey", privateKeyPem(m_rootKey.get()));
    setData(record.get(), "HostCertificate", certificatePem(host.get()));
    setData(record.get(), "HostPrivateKey", privateKeyPem(m_hostKey.get()));
    setData(record.get(), "DeviceCertificate", certificatePem(device.get()));
    plist_dict_set_item(record.get(), "HostID", plist_new_string(hostId.c_str()));
    plist_dict_set_item(record.get(), "SystemBUID", plist_new_string(systemBuid.c_str()));
    return record;
}

// Returns null when the context cannot be made, the PEM does not parse, or the certificate does
// not belong to the device key.
std::unique_ptr<SSL_CTX, void (*)(SSL_CTX*)>
WireCertificates::serverContext(const std::string& deviceCertificatePem) const
{
    std::unique_ptr<SSL_CTX, void (*)(SSL_CTX*)> context(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
    if (!context)
        return context;
    // Devices before iOS 10 speak TLS 1.0 only, which needs the lowest level.
    SSL_CTX_set_security_level(context.get(), 0);
    SSL_CTX_set_min_proto_version(context.get(), TLS1_VERSION);
    SSL_CTX_set_cipher_list(context.get(), "ALL:@SECLEVEL=0");
    // Reads the string in place without copying it; the parameter outlives the BIO.
    BioPtr bio(BIO_new_mem_buf(deviceCertificatePem.data(), static_cast<int>(deviceCertificatePem.size())),
               BIO_free_all);
    X509Ptr cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), X509_free);
    // The certificate goes in first, so that OpenSSL checks the private key against it. The
    // context takes its own reference, so `cert` may be freed here.
    if (!cert || SSL_CTX_use_certificate(context.get(), cert.get()) != 1 ||
        SSL_CTX_use_PrivateKey(context.get(), m_deviceKey.get()) != 1)
        context.reset();
    return context;
}

} // namespace testsupport
