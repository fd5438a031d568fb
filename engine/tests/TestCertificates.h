#pragma once
// Throw-away TLS identities for local test peers: an authority and a server certificate it signs.

#include <string>
#include <vector>

namespace engine::test {

struct TestCertificates {
    std::string authorityPem;  // what a client trusts (the CA file)
    std::string serverChainPem;
    std::string serverKeyPem;
};

// A fresh authority and a server certificate for the given subject alternative names ("IP:127.0.0.1",
// "DNS:localhost"). Fails the test on an OpenSSL error.
TestCertificates MakeTestCertificates(const std::vector<std::string>& serverNames);

}  // namespace engine::test
