/*
 * Makes EC keys and X.509 certificates with OpenSSL and returns them as PEM text. An authority and
 * a server certificate are built in the same order: key, certificate with serial, validity and
 * subject, then issuer name, extensions and finally the signature. The authority signs itself,
 * while issuing first parses the authority's PEM back into objects. OpenSSL objects are held by
 * owning pointers, so an exception from Fail() on the way frees what was built so far.
 */
#include "tools/testsupport/TestCa.h"

#include <memory>
#include <stdexcept>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace testsupport {
namespace {

// One deleter for all the OpenSSL types used here; the pointer's type selects the matching free
// function. unique_ptr does not call it for null.
struct Free {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
    void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
    void operator()(ASN1_INTEGER* p) const { ASN1_INTEGER_free(p); }
    void operator()(BIGNUM* p) const { BN_free(p); }
    void operator()(GENERAL_NAMES* p) const { GENERAL_NAMES_free(p); }
};
template <class T>
using Owned = std::unique_ptr<T, Free>;

[[noreturn]] void Fail(const char* what) {
    throw std::runtime_error(std::string("testca: ") + what);
}

Owned<EVP_PKEY> NewKey() {
    Owned<EVP_PKEY> key(EVP_EC_gen("P-256"));
    if (!key) Fail("key generation failed");
    return key;
}

// The BIO keeps ownership of data, which has no terminating zero. The bytes are therefore copied
// by length, before the caller frees the BIO.
std::string ReadBio(BIO* bio) {
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<size_t>(n));
}

// No cipher and no passphrase are given, so the key is written unencrypted and loads without a
// prompt.
std::string KeyPem(EVP_PKEY* key) {
    Owned<BIO> bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        Fail("cannot write key");
    return ReadBio(bio.get());
}

std::string CertPem(X509* cert) {
    Owned<BIO> bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1) Fail("cannot write certificate");
    return ReadBio(bio.get());
}

// The BIO reads straight from text without copying it, so text must stay alive and unchanged until
// parsing is done. Empty or malformed text gives a null key and throws.
Owned<EVP_PKEY> ParseKey(const std::string& text) {
    Owned<BIO> bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    Owned<EVP_PKEY> key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    if (!key) Fail("cannot read the authority's key");
    return key;
}

Owned<X509> ParseCert(const std::string& text) {
    Owned<BIO> bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    Owned<X509> cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    if (!cert) Fail("cannot read the authority's certificate");
    return cert;
}

// A random positive 127-bit serial: unrelated authorities never share issuer+serial pairs.
void SetSerial(X509* cert) {
    Owned<BIGNUM> bn(BN_new());
    // 127 bits fit in 16 bytes with the sign bit clear, so the DER integer stays positive without
    // a padding byte.
    if (!bn || BN_rand(bn.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1) Fail("serial");
    // Writes into the serial that the certificate owns, so there is nothing further to free.
    if (!BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(cert))) Fail("serial");
}

// Fills in what both kinds of certificate share. The caller still has to set the issuer and add
// extensions before signing.
Owned<X509> NewCert(EVP_PKEY* subjectKey, const std::string& commonName) {
    Owned<X509> cert(X509_new());
    if (!cert) Fail("out of memory");
    // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    SetSerial(cert.get());
    // Starting 86400 seconds in the past tolerates a peer whose clock is somewhat behind.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24L * 3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 24 * 3600);
    X509_set_pubkey(cert.get(), subjectKey);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    return cert;
}

// The context supplies the certificates that "hash" and "keyid" are computed from. X509_add_ext
// stores a copy, so ext is still freed here.
void AddExt(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    Owned<X509_EXTENSION> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
    if (!ext || X509_add_ext(cert, ext.get(), -1) != 1) Fail("cannot add extension");
}

// Must come last, because the signature covers the names, the key and the extensions. X509_sign
// returns the signature's length, so zero or less means failure.
void Sign(X509* cert, EVP_PKEY* key) {
    if (X509_sign(cert, key, EVP_sha256()) <= 0) Fail("signing failed");
}

}  // namespace

Authority MakeAuthority(const std::string& commonName) {
    Owned<EVP_PKEY> key = NewKey();
    Owned<X509> cert = NewCert(key.get(), commonName);
    X509_set_issuer_name(cert.get(), X509_get_subject_name(cert.get()));
    // A path length of 0 lets this authority sign server certificates but no further authority
    // below it.
    AddExt(cert.get(), cert.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
    AddExt(cert.get(), cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    AddExt(cert.get(), cert.get(), NID_subject_key_identifier, "hash");
    // Has to follow the subject key identifier: the certificate is its own issuer, and the key id
    // is taken from that extension.
    AddExt(cert.get(), cert.get(), NID_authority_key_identifier, "keyid:always");
    Sign(cert.get(), key.get());
    return Authority{CertPem(cert.get()), KeyPem(key.get())};
}

ServerCert IssueServerCert(const Authority& ca, const std::vector<std::string>& dnsNames,
                           const std::vector<std::string>& ipLiterals) {
    Owned<EVP_PKEY> caKey = ParseKey(ca.keyPem);
    Owned<X509> caCert = ParseCert(ca.certPem);
    Owned<EVP_PKEY> key = NewKey();
    // For the names "a.test" and "b.test" the common name is "a.test"; an IP literal is used only
    // when there are no DNS names.
    const std::string cn = !dnsNames.empty()     ? dnsNames.front()
                           : !ipLiterals.empty() ? ipLiterals.front()
                                                 : std::string("qv test server");
    Owned<X509> cert = NewCert(key.get(), cn);
    // Clients find the issuer by name, so this must equal the authority's subject.
    X509_set_issuer_name(cert.get(), X509_get_subject_name(caCert.get()));
    AddExt(cert.get(), caCert.get(), NID_basic_constraints, "critical,CA:FALSE");
    AddExt(cert.get(), caCert.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment");
    AddExt(cert.get(), caCert.get(), NID_ext_key_usage, "serverAuth");
    AddExt(cert.get(), caCert.get(), NID_subject_key_identifier, "hash");
    AddExt(cert.get(), caCert.get(), NID_authority_key_identifier, "keyid:always");

    // subjectAltName built from typed entries, so a name can never be read as extension syntax.
    Owned<GENERAL_NAMES> names(GENERAL_NAMES_new());
    for (const std::string& dns : dnsNames) {
        ASN1_IA5STRING* text = ASN1_IA5STRING_new();
        ASN1_STRING_set(text, dns.data(), static_cast<int>(dns.size()));
        GENERAL_NAME* gn = GENERAL_NAME_new();
        // The set0 call hands text over to gn, and the push hands gn to names, which then frees
        // the entire list.
        GENERAL_NAME_set0_value(gn, GEN_DNS, text);
        sk_GENERAL_NAME_push(names.get(), gn);
    }
    for (const std::string& ip : ipLiterals) {
        ASN1_OCTET_STRING* bytes = a2i_IPADDRESS(ip.c_str());
        if (!bytes) Fail("not an IP literal");
        GENERAL_NAME* gn = GENERAL_NAME_new();
        GENERAL_NAME_set0_value(gn, GEN_IPADD, bytes);
        sk_GENERAL_NAME_push(names.get(), gn);
    }
    // With both lists empty the extension is left out instead of being added without entries.
    if (sk_GENERAL_NAME_num(names.get()) > 0 &&
        X509_add1_ext_i2d(cert.get(), NID_subject_alt_name, names.get(), 0, X509V3_ADD_DEFAULT) != 1)
        Fail("cannot add subjectAltName");

    Sign(cert.get(), caKey.get());
    return ServerCert{CertPem(cert.get()), KeyPem(key.get())};
}

}  // namespace testsupport
