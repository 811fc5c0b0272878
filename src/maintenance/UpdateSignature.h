#pragma once
// Signed releases. A release file is the program's bytes followed by one signature block:
//
//   [payload][64-byte Ed25519 signature over the payload]["VNTRSIG1"]
//
// The block is 72 bytes; the signature covers every byte before it. A downloaded update is
// accepted only when its block verifies under one of the public keys fixed in the build
// (VANTREL_UPDATE_PUBLIC_KEYS: hex Ed25519 keys separated by ';'). A build without a key
// accepts no update. The signature is plain Ed25519 over the payload bytes, the same as
// `openssl pkeyutl -sign -rawin` makes; tools/sign-release appends the block.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "text/GbkText.h"

namespace vantrel {

inline constexpr std::string_view kSignatureMagic = "VNTRSIG1";
inline constexpr size_t kSignatureSize = 64;
inline constexpr size_t kSignatureBlockSize = kSignatureSize + kSignatureMagic.size();

using UpdateKey = std::array<std::uint8_t, 32>;

// Keys from a ';'-separated list of 64-digit hex texts; blanks around entries are ignored,
// malformed entries are skipped.
std::vector<UpdateKey> ParseUpdateKeys(std::string_view list);
// The keys this build trusts.
const std::vector<UpdateKey>& BuiltInUpdateKeys();

// The signature block for payload made with a PEM Ed25519 private key; nothing when the key
// cannot be read or is not Ed25519.
std::optional<ByteBuffer> MakeSignatureBlock(std::string_view payload,
                                             std::string_view privateKeyPem);
// The hex public key of a PEM Ed25519 private key (for the build setting); empty on failure.
std::string PublicKeyHexOf(std::string_view privateKeyPem);

// True when bytes end with a block that verifies under one of keys.
bool HasValidSignature(std::string_view bytes, const std::vector<UpdateKey>& keys);

// Checks the downloaded file at path. When it verifies, the block is cut off and the file
// made executable (0755); otherwise the file is deleted. True only in the first case.
bool VerifyAndSealUpdate(const std::filesystem::path& path, const std::vector<UpdateKey>& keys);

}  // namespace vantrel
