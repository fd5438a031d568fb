#pragma once
// Throw-away certificate authority for local TLS peers and tests: keys and certificates live only in memory
// as PEM.
#include <string>
#include <vector>

namespace testsupport {

// A self-signed CA. Each MakeAuthority() call gives a new, unrelated one.
struct Authority {
    std::string certPem;  // what a client trusts (its CA file)
    std::string keyPem;   // private key, PKCS#8 PEM, never written to disk by this library
};

// A leaf certificate for a TLS server, signed by an Authority.
struct ServerCert {
    std::string certPem;
    std::string keyPem;
};

// Makes a CA (EC P-256, valid from one day ago for 30 days). commonName only names it in the subject.
Authority MakeAuthority(const std::string& commonName = "qv throw-away test CA");

// Issues a server certificate whose subjectAltName lists the given DNS names and IP literals (IPv4 or IPv6).
// Throws std::runtime_error on a malformed IP literal or when the authority's PEM cannot be read.
ServerCert IssueServerCert(const Authority& ca, const std::vector<std::string>& dnsNames,
                           const std::vector<std::string>& ipLiterals);

}  // namespace testsupport
