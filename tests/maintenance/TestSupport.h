#pragma once
// Helpers of the maintenance tests: a loopback HTTP server, throwaway signing keys, temporary
// directories and bounded waits through the event loop.

#include <httplib.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <QTest>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "maintenance/UpdateSignature.h"
#include "support/TempDir.h"

namespace vantrel::test {

// An HTTP server on 127.0.0.1 with a free port; routes are set up before it starts.
class LocalServer {
public:
    explicit LocalServer(const std::function<void(httplib::Server&)>& routes) {
        server_.set_keep_alive_max_count(1);  // no idle connection keeps the server busy
        routes(server_);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~LocalServer() {
        // stop() is only heard once the server runs.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!server_.is_running() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        server_.stop();
        thread_.join();
    }
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    int Port() const { return port_; }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

// A throwaway Ed25519 key pair made at run time.
struct KeyPair {
    std::string privatePem;
    UpdateKey publicKey{};
};

inline KeyPair MakeKeyPair() {
    KeyPair pair;
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    if (key == nullptr) return pair;
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    pair.privatePem.assign(data, static_cast<size_t>(length));
    BIO_free(bio);
    size_t keyLength = pair.publicKey.size();
    EVP_PKEY_get_raw_public_key(key, pair.publicKey.data(), &keyLength);
    EVP_PKEY_free(key);
    return pair;
}

inline std::string Signed(const std::string& payload, const KeyPair& key) {
    return payload + MakeSignatureBlock(payload, key.privatePem).value_or("");
}

// A release signed as the given version (and the file name an installed program gives it),
// or as any identity.
inline std::string SignedAs(const std::string& payload, const KeyPair& key,
                            const ReleaseIdentity& identity) {
    return payload + MakeSignatureBlock(payload, key.privatePem, identity).value_or("");
}
inline std::string SignedFor(const std::string& payload, const KeyPair& key,
                             const std::string& version) {
    return SignedAs(payload, key, ReleaseIdentityFor(version));
}

// A fresh directory under the system's temporary folder, removed with everything in it.
inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Waits through the event loop until condition holds or the bound passes.
inline bool WaitFor(const std::function<bool()>& condition, int milliseconds = 20000) {
    return QTest::qWaitFor(condition, milliseconds);
}

// The maker's information page served to CheckForUpdate (the test program points the
// maker host at a loopback server before anything reads it).
void SetMakerPage(const std::string& page);
LocalServer& MakerSite();
// The address of that page.
std::string MakerPageUrl();

}  // namespace vantrel::test
