#pragma once
// Signed releases. A release file is the program's bytes followed by one signature block:
//
//   [program][trailer][trailer length: u32 LE][64-byte Ed25519 signature]["VNTRSIG2"]
//   trailer = [version length: u16 LE][version][file name length: u16 LE][file name]
//
// The trailer binds the program to the version it is released as (GBK bytes, as the maker's
// page offers it) and to the file name the hand-over gives it (UTF-8, "Corvane" + version), so
// a release signed for one version cannot be handed in as another or replayed later. The
// signature is Ed25519 over the SHA-512 digest of "VNTRSIG2" followed by every byte before
// the signature (program, trailer and its length); the digest is built by streaming, so a
// file is never held whole in memory. A block of the earlier "VNTRSIG1" form, which bound
// neither version nor name, is refused.
//
// A downloaded update is accepted only when its block verifies under one of the public keys
// fixed in the build (VANTREL_UPDATE_PUBLIC_KEYS: hex Ed25519 keys separated by ';'). A build
// without a key accepts no update. tools/sign-release appends the block.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/GbkText.h"

namespace vantrel {

inline constexpr std::string_view kSignatureMagic = "VNTRSIG2";
inline constexpr size_t kSignatureSize = 64;
inline constexpr size_t kTrailerLengthSize = 4;
// A version or file name longer than this cannot be signed (a file name holds 255 bytes).
inline constexpr size_t kMaxTrailerField = 255;
inline constexpr size_t kMaxTrailerSize = 2 * (2 + kMaxTrailerField);
// The block without the trailer, and the smallest whole block (both trailer fields empty).
inline constexpr size_t kSignatureFooterSize =
    kTrailerLengthSize + kSignatureSize + kSignatureMagic.size();
inline constexpr size_t kMinSignatureBlockSize = 4 + kSignatureFooterSize;

using UpdateKey = std::array<std::uint8_t, 32>;

// What a release is signed as.
struct ReleaseIdentity {
    GbkText version;       // as the maker's page offers it
    std::string fileName;  // the file-system name the hand-over gives the new executable

    bool operator==(const ReleaseIdentity&) const = default;
};

// The identity of the release of a version: the version and the name NewExecutableName
// gives it, as a file-system (UTF-8) name.
ReleaseIdentity ReleaseIdentityFor(std::string_view version);

// Keys from a ';'-separated list of 64-digit hex texts; blanks around entries are ignored,
// malformed entries are skipped. A key that is not the canonical encoding of a curve point,
// or whose point has small order, is malformed: under such a key forged signatures verify.
std::vector<UpdateKey> ParseUpdateKeys(std::string_view list);
// The keys this build trusts.
const std::vector<UpdateKey>& BuiltInUpdateKeys();

// The signature block for program, signed as identity, with a PEM Ed25519 private key;
// nothing when the key cannot be read or is not Ed25519, or a trailer field is too long.
// Without an identity the block names no version, and no offer accepts it.
std::optional<ByteBuffer> MakeSignatureBlock(std::string_view program,
                                             std::string_view privateKeyPem,
                                             const ReleaseIdentity& identity = {});
// The same for the program in file, read in pieces.
std::optional<ByteBuffer> MakeFileSignatureBlock(const std::filesystem::path& file,
                                                 std::string_view privateKeyPem,
                                                 const ReleaseIdentity& identity);
// The hex public key of a PEM Ed25519 private key (for the build setting); empty on failure.
std::string PublicKeyHexOf(std::string_view privateKeyPem);

// True when bytes end with a block of either form (a second signature would sign the first).
bool EndsWithSignatureMagic(std::string_view bytes);

// The identity bytes are signed as, when they end with a block that verifies under one of
// keys; nothing otherwise.
std::optional<ReleaseIdentity> SignedIdentityOf(std::string_view bytes,
                                                const std::vector<UpdateKey>& keys);

// Checks the downloaded file at path, reading it in pieces: its block must verify under one
// of keys and be signed for version and for the name path has. When it is, the block is cut
// off and the file made executable (0755); otherwise the file is deleted. True only in the
// first case.
bool VerifyAndSealUpdate(const std::filesystem::path& path, const std::vector<UpdateKey>& keys,
                         std::string_view version);

}  // namespace vantrel
