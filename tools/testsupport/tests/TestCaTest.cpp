/*
 * Checks the test certificate authority by reading its PEM output back with OpenSSL and asking
 * OpenSSL for the verdict. Read turns PEM text into an owned certificate, and Chains builds a
 * fresh trust store for each question, so no test shares state with another. The tests cover
 * chaining, name matching and rejected input.
 */
#include "tools/testsupport/TestCa.h"

#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

namespace {

std::unique_ptr<X509, decltype(&X509_free)> Read(const std::string& text) {
    // The BIO reads straight from text without copying it, so text has to live until BIO_free.
    BIO* bio = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return {cert, &X509_free};
}

// Verifies leaf against a store holding only trusted, as a TLS client with a CA file would.
bool Chains(const std::string& leafPem, const std::string& trustedPem) {
    auto leaf = Read(leafPem);
    auto root = Read(trustedPem);
    X509_STORE* store = X509_STORE_new();
    // The store takes its own reference, so root still frees its own.
    X509_STORE_add_cert(store, root.get());
    X509_STORE_CTX* ctx = X509_STORE_CTX_new();
    X509_STORE_CTX_init(ctx, store, leaf.get(), nullptr);
    // With this purpose the verdict also covers whether the leaf may serve as a TLS server, not
    // just its signature.
    X509_STORE_CTX_set_purpose(ctx, X509_PURPOSE_SSL_SERVER);
    const bool ok = X509_verify_cert(ctx) == 1;
    X509_STORE_CTX_free(ctx);
    X509_STORE_free(store);
    return ok;
}

TEST(TestCa, LeafChainsOnlyToItsOwnAuthority) {
    const testsupport::Authority ca = testsupport::MakeAuthority();
    const testsupport::Authority other = testsupport::MakeAuthority();
    const testsupport::ServerCert leaf = testsupport::IssueServerCert(ca, {"localhost"}, {"127.0.0.1"});

    EXPECT_TRUE(Chains(leaf.certPem, ca.certPem));
    EXPECT_FALSE(Chains(leaf.certPem, other.certPem));
    EXPECT_NE(ca.keyPem, other.keyPem);
    EXPECT_NE(leaf.keyPem.find("PRIVATE KEY"), std::string::npos);
}

TEST(TestCa, SubjectAltNamesMatchExactlyTheGivenNames) {
    const testsupport::ServerCert leaf = testsupport::IssueServerCert(
        testsupport::MakeAuthority(), {"localhost", "logs.test"}, {"127.0.0.1", "::1"});
    auto cert = Read(leaf.certPem);
    struct Case {
        const char* name;
        bool ip;
        bool matches;
    };
    const Case cases[] = {
        {"localhost", false, true}, {"logs.test", false, true}, {"other.test", false, false},
        {"127.0.0.1", true, true},  {"::1", true, true},        {"127.0.0.2", true, false},
    };
    for (const Case& c : cases) {
        // Both checks return 1 for a match, 0 for none and a negative number on error, so an error
        // counts as no match.
        const int r = c.ip ? X509_check_ip_asc(cert.get(), c.name, 0)
                           : X509_check_host(cert.get(), c.name, 0, 0, nullptr);
        EXPECT_EQ(r == 1, c.matches) << c.name;
    }
}

TEST(TestCa, RejectsMalformedInput) {
    const testsupport::Authority ca = testsupport::MakeAuthority();
    EXPECT_THROW(testsupport::IssueServerCert(ca, {}, {"127.0.0.999"}), std::runtime_error);
    // The certificate half is valid here, so the unreadable key alone has to cause the throw.
    EXPECT_THROW(
        testsupport::IssueServerCert(testsupport::Authority{ca.certPem, "garbage"}, {"localhost"}, {}),
        std::runtime_error);
}

}  // namespace
