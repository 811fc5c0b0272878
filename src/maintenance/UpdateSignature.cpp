#include "maintenance/UpdateSignature.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace vantrel {
namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string_view TrimAscii(std::string_view text) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::optional<UpdateKey> ParseKey(std::string_view hex) {
    if (hex.size() != 64) return std::nullopt;
    UpdateKey key{};
    for (size_t i = 0; i < key.size(); ++i) {
        const int high = HexDigit(hex[2 * i]);
        const int low = HexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        key[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return key;
}

PkeyPtr ReadPrivateKey(std::string_view pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (bio == nullptr) return nullptr;
    PkeyPtr key(PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr));
    BIO_free(bio);
    if (key && EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) return nullptr;
    return key;
}

bool VerifyWith(const UpdateKey& rawKey, std::string_view payload, std::string_view signature) {
    PkeyPtr key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, rawKey.data(), rawKey.size()));
    MdCtxPtr ctx(EVP_MD_CTX_new());
    if (!key || !ctx) return false;
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            signature.size(),
                            reinterpret_cast<const unsigned char*>(payload.data()),
                            payload.size()) == 1;
}

bool ReadAll(int fd, ByteBuffer& out) {
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        out.append(buffer, static_cast<size_t>(n));
    }
}

}  // namespace

std::vector<UpdateKey> ParseUpdateKeys(std::string_view list) {
    std::vector<UpdateKey> keys;
    while (!list.empty()) {
        const size_t end = list.find(';');
        const std::string_view entry = TrimAscii(list.substr(0, end));
        if (auto key = ParseKey(entry)) keys.push_back(*key);
        if (end == std::string_view::npos) break;
        list.remove_prefix(end + 1);
    }
    return keys;
}

const std::vector<UpdateKey>& BuiltInUpdateKeys() {
    static const std::vector<UpdateKey> keys = ParseUpdateKeys(VANTREL_UPDATE_PUBLIC_KEYS);
    return keys;
}

std::optional<ByteBuffer> MakeSignatureBlock(std::string_view payload,
                                             std::string_view privateKeyPem) {
    PkeyPtr key = ReadPrivateKey(privateKeyPem);
    MdCtxPtr ctx(EVP_MD_CTX_new());
    if (!key || !ctx) return std::nullopt;
    if (EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        return std::nullopt;
    }
    ByteBuffer block(kSignatureSize, '\0');
    size_t length = block.size();
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(block.data()), &length,
                       reinterpret_cast<const unsigned char*>(payload.data()),
                       payload.size()) != 1 ||
        length != kSignatureSize) {
        return std::nullopt;
    }
    block.append(kSignatureMagic);
    return block;
}

std::string PublicKeyHexOf(std::string_view privateKeyPem) {
    PkeyPtr key = ReadPrivateKey(privateKeyPem);
    if (!key) return {};
    UpdateKey raw{};
    size_t length = raw.size();
    if (EVP_PKEY_get_raw_public_key(key.get(), raw.data(), &length) != 1 || length != raw.size()) {
        return {};
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const std::uint8_t byte : raw) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    return hex;
}

bool HasValidSignature(std::string_view bytes, const std::vector<UpdateKey>& keys) {
    if (bytes.size() < kSignatureBlockSize) return false;
    if (bytes.substr(bytes.size() - kSignatureMagic.size()) != kSignatureMagic) return false;
    const std::string_view payload = bytes.substr(0, bytes.size() - kSignatureBlockSize);
    const std::string_view signature = bytes.substr(payload.size(), kSignatureSize);
    for (const UpdateKey& key : keys) {
        if (VerifyWith(key, payload, signature)) return true;
    }
    return false;
}

bool VerifyAndSealUpdate(const std::filesystem::path& path, const std::vector<UpdateKey>& keys) {
    // One descriptor for reading, cutting and the mode change, so the bytes that were checked
    // are the bytes that become executable.
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    bool accepted = false;
    if (fd >= 0) {
        ByteBuffer bytes;
        struct stat info {};
        accepted = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ReadAll(fd, bytes) &&
                   HasValidSignature(bytes, keys) &&
                   ftruncate(fd, static_cast<off_t>(bytes.size() - kSignatureBlockSize)) == 0 &&
                   fchmod(fd, 0755) == 0;
        close(fd);
    }
    if (!accepted) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    return accepted;
}

}  // namespace vantrel
