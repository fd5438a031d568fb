#pragma once
// Throw-away certificate authority for local TLS peers: keys and certificates live only in memory as PEM.
#include <string>
#include <vector>

namespace testca {

// A self-signed CA. Each make() call gives a new, unrelated one.
struct Authority {
    std::string certPem;
    std::string keyPem;  // private key, PKCS#8 PEM, never written to disk by this library
};

// A leaf certificate for a TLS server, signed by an Authority.
struct ServerCert {
    std::string certPem;
    std::string keyPem;
};

// Makes a CA (EC P-256, valid from one day ago for 30 days). commonName only names it in the subject.
Authority make(const std::string& commonName = "qv throw-away test CA");

// Issues a server certificate whose subjectAltName lists the given DNS names and IP literals (IPv4 or IPv6).
// Throws std::runtime_error on a malformed IP literal or when the authority's PEM cannot be read.
ServerCert issue(const Authority& ca, const std::vector<std::string>& dnsNames,
                 const std::vector<std::string>& ipLiterals);

// The certificate PEM, as given to a client's CA file setting or to a server.
std::string pem(const Authority& ca);
std::string pem(const ServerCert& cert);

}  // namespace testca
