#pragma once
// A throwaway certificate authority and a server certificate it signed, for 127.0.0.1 and
// localhost, made at test time as PEM files in a folder of the test's.

#include <filesystem>
#include <string>

namespace vantrel::test {

struct TlsFiles {
    std::string caCertificate;      // the authority a client must trust
    std::string serverCertificate;  // the server's certificate
    std::string serverKey;          // its private key
};

// Empty paths when OpenSSL could not make or write them.
TlsFiles MakeTlsFiles(const std::filesystem::path& folder);

}  // namespace vantrel::test
