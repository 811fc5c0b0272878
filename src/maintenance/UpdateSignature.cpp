/*
 * Makes and checks the signature block that ends a release file. Signing encodes the trailer, runs
 * the program and that trailer through one ReleaseDigest, and signs the resulting hash. Checking
 * works from the end of the file: the fixed-size footer tells where the trailer starts, the
 * trailer gives the claimed identity, and that identity is returned only once the signature
 * verifies over the bytes before it. Both directions depend on the same byte layout, so
 * EncodeTrailer, FinishBlock, LayoutOf and DecodeTrailer have to change together. Signing and
 * checking each have an in-memory route and a file route, and the file routes hash in pieces
 * through one descriptor.
 */
#include "maintenance/UpdateSignature.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>

#include "maintenance/UpdateOffer.h"
#include "text/CodePage.h"

namespace vantrel {
namespace {

// These deleters let unique_ptr release the OpenSSL objects, so the many early returns below need
// no cleanup of their own.
struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct BnCtxFree {
    void operator()(BN_CTX* ctx) const { BN_CTX_free(ctx); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;
using BnCtxPtr = std::unique_ptr<BN_CTX, BnCtxFree>;

using Digest = std::array<unsigned char, 64>;

// 65536 bytes, the largest piece DigestFile holds at a time.
constexpr size_t kChunkSize = 1 << 16;

// The canonical encodings of the eight points of small order (orders 1, 2, 4 and 8). Their
// other encodings have y >= p, or x = 0 with the sign bit set, and fail the decoding below.
constexpr UpdateKey kSmallOrderKeys[] = {
    // order 4: y = 0, x = sqrt(-1) and -sqrt(-1)
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80},
    // order 1: the neutral point, y = 1
    {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    // order 2: y = p - 1
    {0xec, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
    // order 8: y and p - y, each with both signs of x
    {0x26, 0xe8, 0x95, 0x8f, 0xc2, 0xb2, 0x27, 0xb0, 0x45, 0xc3, 0xf4,
     0x89, 0xf2, 0xef, 0x98, 0xf0, 0xd5, 0xdf, 0xac, 0x05, 0xd3, 0xc6,
     0x33, 0x39, 0xb1, 0x38, 0x02, 0x88, 0x6d, 0x53, 0xfc, 0x05},
    {0x26, 0xe8, 0x95, 0x8f, 0xc2, 0xb2, 0x27, 0xb0, 0x45, 0xc3, 0xf4,
     0x89, 0xf2, 0xef, 0x98, 0xf0, 0xd5, 0xdf, 0xac, 0x05, 0xd3, 0xc6,
     0x33, 0x39, 0xb1, 0x38, 0x02, 0x88, 0x6d, 0x53, 0xfc, 0x85},
    {0xc7, 0x17, 0x6a, 0x70, 0x3d, 0x4d, 0xd8, 0x4f, 0xba, 0x3c, 0x0b,
     0x76, 0x0d, 0x10, 0x67, 0x0f, 0x2a, 0x20, 0x53, 0xfa, 0x2c, 0x39,
     0xcc, 0xc6, 0x4e, 0xc7, 0xfd, 0x77, 0x92, 0xac, 0x03, 0x7a},
    {0xc7, 0x17, 0x6a, 0x70, 0x3d, 0x4d, 0xd8, 0x4f, 0xba, 0x3c, 0x0b,
     0x76, 0x0d, 0x10, 0x67, 0x0f, 0x2a, 0x20, 0x53, 0xfa, 0x2c, 0x39,
     0xcc, 0xc6, 0x4e, 0xc7, 0xfd, 0x77, 0x92, 0xac, 0x03, 0xfa},
};

// The curve constant d = -121665 / 121666 mod p.
constexpr char kCurveD[] =
    "37095705934669439343138083508754565189542113879843219016388785533085940283555";

// True when key decodes to a point of the curve -x^2 + y^2 = 1 + d x^2 y^2 over p = 2^255 - 19
// in its canonical form: y < p, and some x with x^2 = (y^2 - 1) / (d y^2 + 1) exists (a
// nonzero one when the sign bit asks for an odd x). OpenSSL takes any 32 bytes as a key.
bool IsCanonicalCurvePoint(const UpdateKey& key) {
    // The key stores y with its lowest byte first and the sign of x in the top bit of the last
    // byte, while BN_bin2bn wants the highest byte first. After reversing, the sign is bit 0x80 of
    // the first byte and must be cleared before y is read. A key of 31 zero bytes and a final 0x80
    // thus gives y = 0 with xOdd set.
    unsigned char bigEndian[32];
    std::reverse_copy(key.begin(), key.end(), bigEndian);
    const bool xOdd = (bigEndian[0] & 0x80) != 0;
    bigEndian[0] &= 0x7F;

    BnCtxPtr ctx(BN_CTX_new());
    if (!ctx) return false;
    // The numbers taken below belong to this frame of the context and go back with BN_CTX_end, so
    // none is freed singly.
    BN_CTX_start(ctx.get());
    BIGNUM* p = BN_CTX_get(ctx.get());
    BIGNUM* d = BN_CTX_get(ctx.get());
    BIGNUM* y = BN_CTX_get(ctx.get());
    BIGNUM* y2 = BN_CTX_get(ctx.get());
    BIGNUM* u = BN_CTX_get(ctx.get());
    BIGNUM* v = BN_CTX_get(ctx.get());
    BIGNUM* exponent = BN_CTX_get(ctx.get());
    BIGNUM* legendre = BN_CTX_get(ctx.get());
    // Once one BN_CTX_get fails, the later ones return null too, so testing the last one covers
    // all eight. p is built as 1 shifted left by 255, less 19.
    bool ok = legendre != nullptr && BN_set_word(p, 1) && BN_lshift(p, p, 255) &&
              BN_sub_word(p, 19) && BN_dec2bn(&d, kCurveD) != 0 &&
              BN_bin2bn(bigEndian, sizeof bigEndian, y) != nullptr;
    bool valid = false;
    // A y of p or more is a second spelling of a smaller y (p itself would mean 0), so it leaves
    // valid false.
    if (ok && BN_cmp(y, p) < 0) {
        // u = y^2 - 1 and v = d y^2 + 1, both mod p. For y = 0 the subtraction gives -1, which
        // BN_nnmod turns into p - 1; a plain remainder would stay negative.
        ok = BN_mod_sqr(y2, y, p, ctx.get()) && BN_copy(u, y2) != nullptr && BN_sub_word(u, 1) &&
             BN_nnmod(u, u, p, ctx.get()) && BN_mod_mul(v, d, y2, p, ctx.get()) &&
             BN_add_word(v, 1) && BN_nnmod(v, v, p, ctx.get());
        if (ok && BN_is_zero(u)) {
            valid = !xOdd;  // x = 0 has no odd form
        } else if (ok) {
            // u / v is a square exactly when u * v is (v is never zero: d is no square), which
            // Euler's criterion tells: (u v)^((p - 1) / 2) = 1.
            valid = BN_mod_mul(u, u, v, p, ctx.get()) && BN_copy(exponent, p) != nullptr &&
                    BN_sub_word(exponent, 1) && BN_rshift1(exponent, exponent) &&
                    BN_mod_exp(legendre, u, exponent, p, ctx.get()) && BN_is_one(legendre);
        }
    }
    // Reached on success and failure alike, since nothing returns between BN_CTX_start and here.
    BN_CTX_end(ctx.get());
    return valid;
}

// Both tests are needed: the listed small-order keys are themselves canonical curve points, so the
// curve test alone would let them through.
bool IsUsableKey(const UpdateKey& key) {
    return std::find(std::begin(kSmallOrderKeys), std::end(kSmallOrderKeys), key) ==
               std::end(kSmallOrderKeys) &&
           IsCanonicalCurvePoint(key);
}

// -1 marks a character that is no hex digit, because 0 is a real value.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Returns a view into the same text, so it lives no longer than the caller's buffer. Text of
// blanks only becomes empty, which ParseKey then refuses by its length.
std::string_view TrimAscii(std::string_view text) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// The length test comes first because it keeps 2 * i + 1, at most 63, inside hex. The pair "1f"
// becomes 1 * 16 + 15 = 31.
std::optional<UpdateKey> ParseKey(std::string_view hex) {
    if (hex.size() != 64) return std::nullopt;
    UpdateKey key{};
    for (size_t i = 0; i < key.size(); ++i) {
        const int high = HexDigit(hex[2 * i]);
        const int low = HexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        key[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    if (!IsUsableKey(key)) return std::nullopt;
    return key;
}

PkeyPtr ReadPrivateKey(std::string_view pem) {
    // The BIO reads straight from pem without copying it. The explicit length means pem needs no
    // terminating zero.
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (bio == nullptr) return nullptr;
    // With no callback given, OpenSSL's default one asks for a passphrase on the terminal when the
    // PEM text is encrypted.
    PkeyPtr key(PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr));
    BIO_free(bio);
    // PEM can hold other kinds of key, which parse without error; they are turned away here so
    // that callers get an Ed25519 key or null.
    if (key && EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) return nullptr;
    return key;
}

// Lowest byte first: 300 written in 4 bytes is 2C 01 00 00. Bits beyond the given width are
// dropped without notice, so the caller has to bound the value first.
void AppendLittleEndian(ByteBuffer& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Runs from the last byte to the first, so 2C 01 gives 1, then 1 * 256 + 44 = 300. The cast to
// unsigned char keeps bytes from 0x80 up from being sign-extended into the higher bits. Callers
// pass 2 or 4 bytes, which fit the result.
std::uint32_t ReadLittleEndian(std::string_view bytes) {
    std::uint32_t value = 0;
    for (size_t i = bytes.size(); i-- > 0;) {
        value = value << 8 | static_cast<unsigned char>(bytes[i]);
    }
    return value;
}

// The trailer and its length field: everything of the block before the signature.
std::optional<ByteBuffer> EncodeTrailer(const ReleaseIdentity& identity) {
    // Bounds both fields before their sizes are narrowed; 255 fits the two-byte length.
    if (identity.version.size() > kMaxTrailerField || identity.fileName.size() > kMaxTrailerField) {
        return std::nullopt;
    }
    ByteBuffer trailer;
    AppendLittleEndian(trailer, static_cast<std::uint32_t>(identity.version.size()), 2);
    trailer += identity.version;
    AppendLittleEndian(trailer, static_cast<std::uint32_t>(identity.fileName.size()), 2);
    trailer += identity.fileName;
    // The size is taken before the call appends anything, so it counts the two fields with their
    // lengths but not these four bytes. Version "2.10" with file name "Corvane2.10" gives 2 + 4 +
    // 2 + 11 = 19, and the result is 23 bytes long.
    AppendLittleEndian(trailer, static_cast<std::uint32_t>(trailer.size()), kTrailerLengthSize);
    return trailer;
}

// Both fields, which must fill the trailer exactly.
std::optional<ReleaseIdentity> DecodeTrailer(std::string_view trailer) {
    ReleaseIdentity identity;
    // Version first, then file name: the order EncodeTrailer writes them in.
    for (std::string* field : {&identity.version, &identity.fileName}) {
        if (trailer.size() < 2) return std::nullopt;
        const size_t length = ReadLittleEndian(trailer.substr(0, 2));
        trailer.remove_prefix(2);
        // Tested before the field is cut out, because substr would quietly shorten a field that
        // claims too much, and remove_prefix past the end is undefined.
        if (length > kMaxTrailerField || length > trailer.size()) return std::nullopt;
        field->assign(trailer.substr(0, length));
        trailer.remove_prefix(length);
    }
    if (!trailer.empty()) return std::nullopt;
    return identity;
}

// Where the parts of a signed file of a given size lie, read from its fixed-size footer.
struct BlockLayout {
    std::uint64_t trailerStart = 0;    // the program's size
    std::uint64_t signatureStart = 0;  // everything before it is digested
    size_t trailerSize = 0;            // without its length field
};

// Takes the size and the last 76 bytes (4 + 64 + 8), so the layout is known before anything else
// is read. The offsets count from the end of the file, as the program's size is stored nowhere.
std::optional<BlockLayout> LayoutOf(std::uint64_t fileSize, std::string_view footer) {
    if (fileSize < kMinSignatureBlockSize || footer.size() != kSignatureFooterSize) {
        return std::nullopt;
    }
    if (footer.substr(footer.size() - kSignatureMagic.size()) != kSignatureMagic) {
        return std::nullopt;
    }
    const std::uint32_t trailerSize = ReadLittleEndian(footer.substr(0, kTrailerLengthSize));
    // The subtraction cannot wrap, since the size was found to be at least 80 above. The upper
    // limit of 514 bytes also bounds what SignedReleaseOfFile reads into memory for the trailer.
    if (trailerSize > kMaxTrailerSize || fileSize - kSignatureFooterSize < trailerSize) {
        return std::nullopt;
    }
    BlockLayout layout;
    layout.trailerSize = trailerSize;
    // With a 1000-byte program and a 19-byte trailer the file has 1095 bytes: signatureStart is
    // 1095 - 64 - 8 = 1023 and trailerStart is 1095 - 76 - 19 = 1000. The four length bytes at
    // 1019 to 1022 are therefore digested too.
    layout.signatureStart = fileSize - kSignatureSize - kSignatureMagic.size();
    layout.trailerStart = fileSize - kSignatureFooterSize - trailerSize;
    return layout;
}

// SHA-512 over the magic and then every byte added.
class ReleaseDigest {
public:
    ReleaseDigest() : ctx_(EVP_MD_CTX_new()) {
        ok_ = ctx_ && EVP_DigestInit_ex(ctx_.get(), EVP_sha512(), nullptr) == 1;
        Add(kSignatureMagic);
    }
    void Add(std::string_view bytes) {
        ok_ = ok_ && EVP_DigestUpdate(ctx_.get(), bytes.data(), bytes.size()) == 1;
    }
    // Ends the digest: nothing can be added afterwards, so each ReleaseDigest serves for one
    // value.
    std::optional<Digest> Finish() {
        Digest digest{};
        unsigned int length = 0;
        ok_ = ok_ && EVP_DigestFinal_ex(ctx_.get(), digest.data(), &length) == 1 &&
              length == digest.size();
        if (!ok_) return std::nullopt;
        return digest;
    }

private:
    MdCtxPtr ctx_;
    // Once false it stays false, and later steps are skipped. Callers can therefore ignore errors
    // while adding and check only what Finish returns.
    bool ok_ = false;
};

std::optional<ByteBuffer> SignDigest(const Digest& digest, std::string_view privateKeyPem) {
    PkeyPtr key = ReadPrivateKey(privateKeyPem);
    MdCtxPtr ctx(EVP_MD_CTX_new());
    if (!key || !ctx) return std::nullopt;
    // No hash is named because Ed25519 does its own hashing; the 64-byte digest is simply the
    // message. Ed25519 also has no piecewise signing here, hence the one-shot EVP_DigestSign on a
    // digest built beforehand.
    if (EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        return std::nullopt;
    }
    ByteBuffer signature(kSignatureSize, '\0');
    // Goes in as the room available and comes back as the number of bytes written.
    size_t length = signature.size();
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       digest.data(), digest.size()) != 1 ||
        length != kSignatureSize) {
        return std::nullopt;
    }
    return signature;
}

// Accepts only a result of exactly 1, as OpenSSL reports a mismatch as 0 and may report other
// errors as negative values. The key is not examined here; VerifiesUnderAny runs IsUsableKey
// before calling.
bool VerifyWith(const UpdateKey& rawKey, const Digest& digest, std::string_view signature) {
    PkeyPtr key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, rawKey.data(), rawKey.size()));
    MdCtxPtr ctx(EVP_MD_CTX_new());
    if (!key || !ctx) return false;
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            signature.size(), digest.data(), digest.size()) == 1;
}

// One matching key is enough, and an empty list verifies nothing.
bool VerifiesUnderAny(const std::vector<UpdateKey>& keys, const Digest& digest,
                      std::string_view signature) {
    // A key list not read through ParseUpdateKeys may still hold an unusable key.
    return std::any_of(keys.begin(), keys.end(), [&](const UpdateKey& key) {
        return IsUsableKey(key) && VerifyWith(key, digest, signature);
    });
}

// Exactly length bytes at offset, or false.
bool ReadAt(int fd, std::uint64_t offset, size_t length, ByteBuffer& out) {
    // pread may deliver less than asked, so the loop goes on until length bytes are in. An
    // interrupted call is repeated, while end of file counts as failure, for instance when the
    // file has shrunk since its size was taken. The offset is explicit, so the footer can be read
    // before the start of the file without any seeking.
    out.resize(length);
    size_t done = 0;
    while (done < length) {
        const ssize_t n =
            pread(fd, out.data() + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Adds the first length bytes of fd to digest, a piece at a time.
bool DigestFile(int fd, std::uint64_t length, ReleaseDigest& digest) {
    ByteBuffer piece;
    // 150000 bytes are read as 65536, 65536 and 18928. The result speaks only for the reading; a
    // hashing error shows up later in Finish.
    for (std::uint64_t offset = 0; offset < length;) {
        const size_t size =
            static_cast<size_t>(std::min<std::uint64_t>(kChunkSize, length - offset));
        if (!ReadAt(fd, offset, size, piece)) return false;
        digest.Add(piece);
        offset += size;
    }
    return true;
}

struct SignedRelease {
    ReleaseIdentity identity;
    std::uint64_t programSize = 0;
};

// What fd's content is signed as under one of keys.
std::optional<SignedRelease> SignedReleaseOfFile(int fd, std::uint64_t size,
                                                 const std::vector<UpdateKey>& keys) {
    ByteBuffer footer;
    // Checked before the subtraction, which would wrap for a smaller file.
    if (size < kSignatureFooterSize ||
        !ReadAt(fd, size - kSignatureFooterSize, kSignatureFooterSize, footer)) {
        return std::nullopt;
    }
    const auto layout = LayoutOf(size, footer);
    ByteBuffer trailer;
    if (!layout || !ReadAt(fd, layout->trailerStart, layout->trailerSize, trailer)) {
        return std::nullopt;
    }
    // At this point the identity is only what the file claims. It leaves this function only after
    // the signature, whose digest covers the trailer, has verified.
    auto identity = DecodeTrailer(trailer);
    if (!identity) return std::nullopt;
    ReleaseDigest digest;
    if (!DigestFile(fd, layout->signatureStart, digest)) return std::nullopt;
    const auto value = digest.Finish();
    // Skips the 4 length bytes and takes the next 64; the magic after them was compared in
    // LayoutOf. The view looks into footer, which must stay unchanged until the check is done.
    const std::string_view signature =
        std::string_view(footer).substr(kTrailerLengthSize, kSignatureSize);
    if (!value || !VerifiesUnderAny(keys, *value, signature)) return std::nullopt;
    return SignedRelease{std::move(*identity), layout->trailerStart};
}

// Expects a digest that holds the whole program and nothing after it, and uses it up. The encoded
// trailer has to be added before Finish, because the checking side digests everything up to the
// signature.
std::optional<ByteBuffer> FinishBlock(ReleaseDigest& digest, std::string_view privateKeyPem,
                                      const ReleaseIdentity& identity) {
    auto block = EncodeTrailer(identity);
    if (!block) return std::nullopt;
    digest.Add(*block);
    const auto value = digest.Finish();
    if (!value) return std::nullopt;
    const auto signature = SignDigest(*value, privateKeyPem);
    if (!signature) return std::nullopt;
    *block += *signature;
    *block += kSignatureMagic;
    return block;
}

}  // namespace

ReleaseIdentity ReleaseIdentityFor(std::string_view version) {
    return {GbkText(version), GbkToUtf8(NewExecutableName(version))};
}

std::vector<UpdateKey> ParseUpdateKeys(std::string_view list) {
    std::vector<UpdateKey> keys;
    while (!list.empty()) {
        const size_t end = list.find(';');
        // Without a further ';' end is npos and substr takes the rest. An empty entry, as after a
        // closing ';', fails ParseKey's length test and is skipped.
        const std::string_view entry = TrimAscii(list.substr(0, end));
        if (auto key = ParseKey(entry)) keys.push_back(*key);
        // Has to come before the removal: npos + 1 wraps to 0, so nothing would be removed and the
        // loop would not end.
        if (end == std::string_view::npos) break;
        list.remove_prefix(end + 1);
    }
    return keys;
}

// Parsed once, on the first call; the reference stays valid because the list is static.
const std::vector<UpdateKey>& BuiltInUpdateKeys() {
    static const std::vector<UpdateKey> keys = ParseUpdateKeys(VANTREL_UPDATE_PUBLIC_KEYS);
    return keys;
}

std::optional<ByteBuffer> MakeSignatureBlock(std::string_view program,
                                             std::string_view privateKeyPem,
                                             const ReleaseIdentity& identity) {
    ReleaseDigest digest;
    digest.Add(program);
    return FinishBlock(digest, privateKeyPem, identity);
}

std::optional<ByteBuffer> MakeFileSignatureBlock(const std::filesystem::path& file,
                                                 std::string_view privateKeyPem,
                                                 const ReleaseIdentity& identity) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    ReleaseDigest digest;
    // The order matters: st_size is used only after fstat has succeeded and the file is known to
    // be a regular one.
    const bool read = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                      DigestFile(fd, static_cast<std::uint64_t>(info.st_size), digest);
    // The digest already holds all that is needed, so the descriptor is closed before signing and
    // on failure alike.
    close(fd);
    if (!read) return std::nullopt;
    return FinishBlock(digest, privateKeyPem, identity);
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
    // Two lower-case digits per byte, high half first (0x1f becomes "1f"), which makes the 64
    // characters ParseKey reads.
    for (const std::uint8_t byte : raw) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    return hex;
}

// Compares only the last bytes and verifies nothing. The older marker counts here, although
// LayoutOf refuses it.
bool EndsWithSignatureMagic(std::string_view bytes) {
    return bytes.ends_with(kSignatureMagic) || bytes.ends_with("VNTRSIG1");
}

// The in-memory counterpart of SignedReleaseOfFile. It takes the same steps in the same order, so
// a change to what one accepts belongs in the other as well.
std::optional<ReleaseIdentity> SignedIdentityOf(std::string_view bytes,
                                                const std::vector<UpdateKey>& keys) {
    if (bytes.size() < kSignatureFooterSize) return std::nullopt;
    const std::string_view footer = bytes.substr(bytes.size() - kSignatureFooterSize);
    const auto layout = LayoutOf(bytes.size(), footer);
    if (!layout) return std::nullopt;
    auto identity = DecodeTrailer(bytes.substr(layout->trailerStart, layout->trailerSize));
    if (!identity) return std::nullopt;
    ReleaseDigest digest;
    digest.Add(bytes.substr(0, layout->signatureStart));
    const auto value = digest.Finish();
    if (!value ||
        !VerifiesUnderAny(keys, *value, footer.substr(kTrailerLengthSize, kSignatureSize))) {
        return std::nullopt;
    }
    return identity;
}

bool VerifyAndSealUpdate(const std::filesystem::path& path, const std::vector<UpdateKey>& keys,
                         std::string_view version) {
    // One descriptor for reading, cutting and the mode change, so the bytes that were checked
    // are the bytes that become executable.
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    // Turns true only when the checks, the cut and the mode change have all succeeded; any other
    // path ends in the removal below. Success takes the block off, so a second call on a program
    // without another block of its own would reject and delete it.
    bool accepted = false;
    if (fd >= 0) {
        struct stat info {};
        // The expected name comes from the path itself, so the file must already be stored under
        // the name it was signed for, as RunUpdate arranges with NewExecutableName.
        const ReleaseIdentity expected{GbkText(version), path.filename().string()};
        std::optional<SignedRelease> release;
        // An empty version is refused up front, since a block made with the default identity
        // carries one and could otherwise match.
        if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && !expected.version.empty()) {
            release = SignedReleaseOfFile(fd, static_cast<std::uint64_t>(info.st_size), keys);
        }
        // Compares version and name byte for byte: a release signed as "2.00" does not pass for
        // "2.0", though CompareVersions calls the two equal.
        if (release && release->identity == expected) {
            // Cuts first, so the file becomes executable only without its block. If the mode
            // change then fails, the shortened file is deleted as well.
            accepted = ftruncate(fd, static_cast<off_t>(release->programSize)) == 0 &&
                       fchmod(fd, 0755) == 0;
        }
        close(fd);
    }
    if (!accepted) {
        std::error_code ignored;
        // Removes a symbolic link itself, not its target; O_NOFOLLOW makes open fail on such a
        // path. An error here is dropped, so false does not prove that the file is gone.
        std::filesystem::remove(path, ignored);
    }
    return accepted;
}


}  // namespace vantrel
