// The signature check of a downloaded update, on bytes in memory and on the same bytes as a
// file streamed in pieces. A file offered as version 2.1 is kept (without its block, made
// executable) exactly when the bytes verify and are signed for 2.1 and its name; anything else
// is deleted.

#include <openssl/evp.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "FuzzSupport.h"
#include "maintenance/UpdateSignature.h"

using namespace vantrel;
namespace fs = std::filesystem;

namespace {

// The private key the seed corpus was signed with (RFC 8032, test 1); its public key is
// trusted here, next to one that signs nothing.
constexpr unsigned char kPrivateKey[32] = {
    0x9d, 0x61, 0xb1, 0x9d, 0xef, 0xfd, 0x5a, 0x60, 0xba, 0x84, 0x4a, 0xf4, 0x92, 0xec, 0x2c, 0xc4,
    0x44, 0x49, 0xc5, 0x69, 0x7b, 0x32, 0x69, 0x19, 0x70, 0x3b, 0xac, 0x03, 0x1c, 0xae, 0x7f, 0x60};

std::vector<UpdateKey> TrustedKeys() {
    std::vector<UpdateKey> keys =
        ParseUpdateKeys(" 3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c ;");
    EVP_PKEY* key =
        EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, kPrivateKey, sizeof kPrivateKey);
    UpdateKey raw{};
    size_t length = raw.size();
    if (key == nullptr || EVP_PKEY_get_raw_public_key(key, raw.data(), &length) != 1) std::abort();
    EVP_PKEY_free(key);
    keys.push_back(raw);
    return keys;
}

fs::path& WorkDir() {
    static fs::path dir;
    return dir;
}

void RemoveWorkDir() {
    std::error_code ignored;
    fs::remove_all(WorkDir(), ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string pattern = (fs::temp_directory_path() / "vantrel-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    WorkDir() = pattern;
    std::atexit(RemoveWorkDir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<UpdateKey> keys = TrustedKeys();
    static const ReleaseIdentity offered = ReleaseIdentityFor("2.1");
    const std::string bytes = vantrel::fuzz::Bytes(data, size);
    const std::optional<ReleaseIdentity> identity = SignedIdentityOf(bytes, keys);
    const bool valid = identity == offered;
    if (identity) FUZZ_CHECK(size >= kMinSignatureBlockSize);

    const fs::path file = WorkDir() / offered.fileName;
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) std::abort();
    }
    const bool accepted = VerifyAndSealUpdate(file, keys, offered.version);
    FUZZ_CHECK(accepted == valid);
    std::error_code error;
    if (accepted) {
        const size_t blockSize =
            4 + offered.version.size() + offered.fileName.size() + kSignatureFooterSize;
        FUZZ_CHECK(fs::file_size(file, error) == size - blockSize);
        struct stat info {};
        FUZZ_CHECK(stat(file.c_str(), &info) == 0 && (info.st_mode & 0777) == 0755);
        fs::remove(file, error);
    } else {
        FUZZ_CHECK(!fs::exists(file, error));
    }
    return 0;
}
