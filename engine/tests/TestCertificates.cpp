/*
 * Builds a small certificate chain in memory with OpenSSL and returns it as PEM text. Two key
 * pairs are made first; the authority certificate is completed and signed with its own key, then
 * the server certificate is filled in from it and signed with the authority's key. Extensions have
 * to be added before signing, since the signature covers them.
 */
#include "TestCertificates.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace engine::test {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

Key MakeKey() {
    return Key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), &EVP_PKEY_free);
}

// Returns void because ASSERT_NE needs that. A bad value ends only this helper: the test is marked
// failed, but the caller carries on building.
void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    ASSERT_NE(nullptr, extension) << "extension " << nid << " = " << value;
    // X509_add_ext stores a copy, so the extension made here still has to be freed.
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

// Unsigned yet; issuer null names itself as the issuer.
Cert MakeCert(EVP_PKEY* key, const char* commonName, X509* issuer, long serial) {
    Cert cert(X509_new(), &X509_free);
    // The field counts from zero, so 2 means X.509 version 3, which extensions require.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Starting an hour in the past keeps the certificate valid for a peer whose clock is slightly
    // behind.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName),
                               -1, -1, 0);
    X509_set_issuer_name(cert.get(), issuer != nullptr ? X509_get_subject_name(issuer) : name);
    return cert;
}

std::string Pem(X509* cert) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // The data pointer refers to memory inside the BIO, so the text is copied before the BIO is
    // freed.
    std::string pem(data, static_cast<size_t>(size));
    BIO_free(bio);
    return pem;
}

std::string Pem(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    // No cipher is given, so the key is written unencrypted and can be read without a passphrase.
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<size_t>(size));
    BIO_free(bio);
    return pem;
}

}  // namespace

TestCertificates MakeTestCertificates(const std::vector<std::string>& serverNames) {
    TestCertificates out;
    Key caKey = MakeKey();
    Key serverKey = MakeKey();
    if (!caKey || !serverKey) {
        ADD_FAILURE() << "key generation failed";
        return out;
    }
    Cert ca = MakeCert(caKey.get(), "QV throw-away test authority", nullptr, 1);
    AddExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    // Must be on the authority before the server's "keyid" extension is made, which copies this
    // identifier from its issuer.
    AddExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
    X509_sign(ca.get(), caKey.get(), EVP_sha256());

    Cert server = MakeCert(serverKey.get(), "QV test peer", ca.get(), 2);
    std::string names;
    // "DNS:a" and "DNS:b" become "DNS:a,DNS:b", the list form OpenSSL's extension parser takes.
    for (const auto& n : serverNames) names += (names.empty() ? "" : ",") + n;
    AddExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(server.get(), ca.get(), NID_key_usage, "critical,digitalSignature");
    AddExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
    AddExtension(server.get(), ca.get(), NID_subject_alt_name, names);
    AddExtension(server.get(), ca.get(), NID_authority_key_identifier, "keyid");
    X509_sign(server.get(), caKey.get(), EVP_sha256());

    out.authorityPem = Pem(ca.get());
    out.serverChainPem = Pem(server.get());
    out.serverKeyPem = Pem(serverKey.get());
    return out;
}

}  // namespace engine::test
