// vantrel-sign-release: signs a release so that installed programs accept it as an update.
//
//   vantrel-sign-release --key PRIVATE.pem --version V FILE
//                          append the signature block for version V to FILE
//   vantrel-sign-release --public-key PRIVATE.pem
//                          print the hex public key for the build setting
//                          VANTREL_UPDATE_PUBLIC_KEYS
//
// The block binds FILE to version V and to the name an installed program gives the download
// ("Corvane" + V), so V must be the version text the maker's page offers, exactly. FILE is
// read in pieces; a file that already ends with a signature block is refused.
//
// PRIVATE.pem is an Ed25519 key in PEM form, for example from
//   openssl genpkey -algorithm ed25519 -out PRIVATE.pem
// Keep it out of the source tree.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include "maintenance/UpdateOffer.h"
#include "maintenance/UpdateSignature.h"
#include "text/CodePage.h"

namespace {

std::optional<std::string> ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

// The last bytes of path, as many as a signature magic has.
std::optional<std::string> ReadTail(const char* path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return std::nullopt;
    const std::streamoff size = in.tellg();
    const std::streamoff length = std::min<std::streamoff>(
        size, static_cast<std::streamoff>(vantrel::kSignatureMagic.size()));
    std::string tail(static_cast<size_t>(length), '\0');
    in.seekg(size - length);
    in.read(tail.data(), length);
    if (!in) return std::nullopt;
    return tail;
}

int Usage() {
    std::cerr << "usage: vantrel-sign-release --key PRIVATE.pem --version V FILE\n"
                 "       vantrel-sign-release --public-key PRIVATE.pem\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--public-key") {
        const auto pem = ReadFile(argv[2]);
        const std::string hex = pem ? vantrel::PublicKeyHexOf(*pem) : std::string();
        if (hex.empty()) {
            std::cerr << "cannot read an Ed25519 private key from " << argv[2] << "\n";
            return 1;
        }
        std::cout << hex << "\n";
        return 0;
    }
    if (argc != 6 || std::string(argv[1]) != "--key" || std::string(argv[3]) != "--version") {
        return Usage();
    }
    const char* keyPath = argv[2];
    const std::string version = argv[4];
    const char* file = argv[5];

    // Installed programs take only versions of this form, compared by number.
    const vantrel::GbkText offered = vantrel::Utf8ToGbk(version);
    if (!vantrel::IsVersionText(offered) || !vantrel::IsUsableVersionText(offered)) {
        std::cerr << "not a version: '" << version
                  << "' (decimal numbers separated by dots, such as 2.1)\n";
        return 2;
    }
    const auto pem = ReadFile(keyPath);
    if (!pem) {
        std::cerr << "cannot read " << keyPath << "\n";
        return 1;
    }
    const auto tail = ReadTail(file);
    if (!tail) {
        std::cerr << "cannot read " << file << "\n";
        return 1;
    }
    if (vantrel::EndsWithSignatureMagic(*tail)) {
        std::cerr << file << " already ends with a signature block\n";
        return 1;
    }
    const auto block =
        vantrel::MakeFileSignatureBlock(file, *pem, vantrel::ReleaseIdentityFor(offered));
    if (!block) {
        std::cerr << "cannot sign " << file << " with " << keyPath
                  << " (not an Ed25519 private key, or the file cannot be read)\n";
        return 1;
    }
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out.write(block->data(), static_cast<std::streamsize>(block->size()));
    out.close();
    if (!out) {
        std::cerr << "cannot write " << file << "\n";
        return 1;
    }
    return 0;
}
