// vantrel-sign-release: signs a release so that installed programs accept it as an update.
//
//   vantrel-sign-release --key PRIVATE.pem FILE   append the signature block to FILE
//   vantrel-sign-release --public-key PRIVATE.pem print the hex public key for the build
//                                                  setting VANTREL_UPDATE_PUBLIC_KEYS
//
// PRIVATE.pem is an Ed25519 key in PEM form, for example from
//   openssl genpkey -algorithm ed25519 -out PRIVATE.pem
// Keep it out of the source tree.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include "maintenance/UpdateSignature.h"

namespace {

std::optional<std::string> ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

int Usage() {
    std::cerr << "usage: vantrel-sign-release --key PRIVATE.pem FILE\n"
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
    if (argc != 4 || std::string(argv[1]) != "--key") return Usage();

    const auto pem = ReadFile(argv[2]);
    if (!pem) {
        std::cerr << "cannot read " << argv[2] << "\n";
        return 1;
    }
    const auto payload = ReadFile(argv[3]);
    if (!payload) {
        std::cerr << "cannot read " << argv[3] << "\n";
        return 1;
    }
    const auto block = vantrel::MakeSignatureBlock(*payload, *pem);
    if (!block) {
        std::cerr << "cannot sign with " << argv[2] << " (not an Ed25519 private key?)\n";
        return 1;
    }
    std::ofstream out(argv[3], std::ios::binary | std::ios::app);
    out.write(block->data(), static_cast<std::streamsize>(block->size()));
    out.close();
    if (!out) {
        std::cerr << "cannot write " << argv[3] << "\n";
        return 1;
    }
    return 0;
}
