#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "maintenance/UpdateSignature.h"

namespace vantrel {
namespace {

using test::KeyPair;
using test::MakeKeyPair;
using test::ReadBytes;
using test::Signed;
using test::SignedAs;
using test::SignedFor;
using test::TempDir;
using test::WriteBytes;

const std::string kProgram =
    "\x7f"
    "ELF new version\n" +
    std::string(3000, 'x');

// A block of the earlier form: Ed25519 over the program bytes alone, then "VNTRSIG1".
std::string SignedInOldForm(const std::string& program, const KeyPair& key) {
    BIO* bio = BIO_new_mem_buf(key.privatePem.data(), static_cast<int>(key.privatePem.size()));
    EVP_PKEY* pkey = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    std::string signature(64, '\0');
    size_t length = signature.size();
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, pkey);
    EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &length,
                   reinterpret_cast<const unsigned char*>(program.data()), program.size());
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(pkey);
    return program + signature + "VNTRSIG1";
}

UpdateKey KeyFromHex(const std::string& hex) {
    UpdateKey key{};
    for (size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<std::uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    }
    return key;
}

struct SignatureCase {
    const char* name;
    std::string file;
    bool accepted;
    bool trustSigner = true;              // the signer's key is in the trusted list
    std::string storedAs = "Corvane2.1";  // the name the download was given
};

// The offer is version 2.1; the download is stored as Corvane2.1 unless a case says otherwise.
TEST(UpdateSignature, AcceptsOnlyFilesSignedByATrustedKeyForThisVersionAndName) {
    const KeyPair trusted = MakeKeyPair();
    const KeyPair stranger = MakeKeyPair();
    const KeyPair other = MakeKeyPair();  // trusted, but signs nothing here
    const std::string good = SignedFor(kProgram, trusted, "2.1");
    auto changed = [&good](size_t at, char mask) {
        std::string copy = good;
        copy[at] ^= mask;
        return copy;
    };
    const size_t trailerAt = kProgram.size();
    const size_t blockSize = good.size() - kProgram.size();
    const size_t signatureAt = good.size() - kSignatureSize - kSignatureMagic.size();
    std::string longer(3 * 65536 + 17, '\0');
    for (size_t i = 0; i < longer.size(); ++i) longer[i] = static_cast<char>(i * 7 + i / 251);

    const SignatureCase cases[] = {
        {"valid", good, true},
        {"program longer than a read piece", SignedFor(longer, trusted, "2.1"), true},
        {"signed empty program", SignedFor("", trusted, "2.1"), true},
        {"one program byte changed", changed(10, 0x01), false},
        {"one version byte changed", changed(trailerAt + 4, 0x01), false},
        {"trailer length changed", changed(signatureAt - 4, 0x01), false},
        {"one signature byte changed", changed(signatureAt + 5, 0x40), false},
        {"signed by an untrusted key", SignedFor(kProgram, stranger, "2.1"), false, false},
        {"signed for an older version", SignedFor(kProgram, trusted, "1.9"), false},
        {"signed for another version", SignedFor(kProgram, trusted, "2.2"), false},
        {"signed for another file name", SignedAs(kProgram, trusted, {"2.1", "Corvane2.2"}), false},
        {"stored under another name", good, false, true, "Corvane2.1.part"},
        {"signed for no version", Signed(kProgram, trusted), false},
        {"block of the earlier form", SignedInOldForm(kProgram, trusted), false},
        {"no signature", kProgram, false},
        {"truncated", good.substr(0, good.size() - 1), false},
        {"shorter than a block", good.substr(good.size() - 40), false},
        {"empty", "", false},
    };
    for (const SignatureCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<UpdateKey> keys{other.publicKey};
        if (c.trustSigner) keys.push_back(trusted.publicKey);
        const auto identity = SignedIdentityOf(c.file, keys);
        if (c.accepted) {
            EXPECT_EQ(identity, ReleaseIdentityFor("2.1"));
        }

        TempDir dir;
        const auto path = dir.Path() / c.storedAs;
        WriteBytes(path, c.file);
        ASSERT_EQ(VerifyAndSealUpdate(path, keys, "2.1"), c.accepted);
        if (c.accepted) {
            // The block is cut off and the file made executable.
            EXPECT_EQ(ReadBytes(path), c.file.substr(0, c.file.size() - blockSize));
            struct stat info {};
            ASSERT_EQ(stat(path.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0755u);
        } else {
            EXPECT_FALSE(std::filesystem::exists(path));
        }
    }
}

TEST(UpdateSignature, AnEmptyKeyListAcceptsNothing) {
    const KeyPair key = MakeKeyPair();
    EXPECT_FALSE(SignedIdentityOf(SignedFor(kProgram, key, "2.1"), {}));
    EXPECT_TRUE(ParseUpdateKeys("").empty());

    TempDir dir;
    const auto path = dir.Path() / "Corvane2.1";
    WriteBytes(path, SignedFor(kProgram, key, "2.1"));
    EXPECT_FALSE(VerifyAndSealUpdate(path, {}, "2.1"));
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(UpdateSignature, ReadsTheKeyListOfTheBuildSetting) {
    const KeyPair one = MakeKeyPair();
    const KeyPair two = MakeKeyPair();
    const std::string hexOne = PublicKeyHexOf(one.privatePem);
    const std::string hexTwo = PublicKeyHexOf(two.privatePem);
    ASSERT_EQ(hexOne.size(), 64u);

    std::string upperTwo = hexTwo;
    for (char& c : upperTwo) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Blanks around entries are fine; a malformed entry is skipped, not fatal.
    const auto keys =
        ParseUpdateKeys(" " + hexOne + " ;not-a-key;" + hexOne.substr(2) + ";" + upperTwo + ";");
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0], one.publicKey);
    EXPECT_EQ(keys[1], two.publicKey);
}

// Every encoding of a point of small order, and encodings that are no point at all. Under a
// small-order key a signature can be forged for any file.
TEST(UpdateSignature, RefusesKeysThatAreNoPointOrOfSmallOrder) {
    const std::string zeros(62, '0');
    const std::string fs(60, 'f');
    const std::string refused[] = {
        "00" + zeros,
        zeros + "80",
        "01" + zeros,
        "01" + std::string(60, '0') + "80",  // y = 1 with an odd x = 0
        "ec" + fs + "7f",
        "ec" + fs + "ff",  // y = p - 1
        "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05",
        "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc85",
        "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a",
        "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac03fa",
        // y = p and y = p + 1: 0 and 1 written the long way, with either sign.
        "ed" + fs + "7f",
        "ed" + fs + "ff",
        "ee" + fs + "7f",
        "ee" + fs + "ff",
        // y = 2^255 - 1, above p; y = 2 solves no x.
        "ff" + fs + "7f",
        "02" + zeros,
    };
    for (const std::string& hex : refused) {
        SCOPED_TRACE(hex);
        ASSERT_EQ(hex.size(), 64u);
        EXPECT_TRUE(ParseUpdateKeys(hex).empty());
    }
    // The key of RFC 8032's first test is an ordinary point.
    EXPECT_EQ(
        ParseUpdateKeys("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c").size(),
        1u);

    // The neutral point as a key with the neutral point as R and s = 0 satisfies the
    // verification equation for any message; such a key is never used, even when handed in
    // without ParseUpdateKeys.
    const KeyPair key = MakeKeyPair();
    std::string forged = SignedFor(kProgram, key, "2.1");
    const size_t signatureAt = forged.size() - kSignatureSize - kSignatureMagic.size();
    forged.replace(signatureAt, kSignatureSize, "\x01" + std::string(kSignatureSize - 1, '\0'));
    EXPECT_FALSE(SignedIdentityOf(forged, {KeyFromHex("01" + zeros)}));
    TempDir dir;
    WriteBytes(dir.Path() / "Corvane2.1", forged);
    EXPECT_FALSE(VerifyAndSealUpdate(dir.Path() / "Corvane2.1", {KeyFromHex("01" + zeros)}, "2.1"));
}

// The form of the block is what released files and installed programs share.
TEST(UpdateSignature, TheBlockIsTrailerLengthSignatureMagic) {
    const KeyPair key = MakeKeyPair();
    const auto block = MakeSignatureBlock("payload", key.privatePem, ReleaseIdentityFor("2.1"));
    ASSERT_TRUE(block.has_value());
    ASSERT_EQ(block->size(), 17u + 4 + 64 + 8);
    EXPECT_EQ(block->substr(0, 21), std::string("\x03\x00"
                                                "2.1"
                                                "\x0a\x00"
                                                "Corvane2.1"
                                                "\x11\x00\x00\x00",
                                                21));
    EXPECT_EQ(block->substr(21 + 64), "VNTRSIG2");
    EXPECT_FALSE(MakeSignatureBlock("payload", "not a key", ReleaseIdentityFor("2.1")));
    EXPECT_FALSE(
        MakeSignatureBlock("payload", key.privatePem, ReleaseIdentityFor(std::string(300, '1'))));
}

#ifdef VANTREL_SIGN_RELEASE_TOOL
int RunTool(const std::string& arguments) {
    return std::system(
        ("'" + std::string(VANTREL_SIGN_RELEASE_TOOL) + "' " + arguments + " 2>/dev/null").c_str());
}

std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

TEST(SignReleaseTool, SignsAFileForItsVersionThatTheCheckAccepts) {
    const KeyPair key = MakeKeyPair();
    TempDir dir;
    const auto keyFile = dir.Path() / "release key.pem";
    const auto release = dir.Path() / "Corvane2.1";
    WriteBytes(keyFile, key.privatePem);
    WriteBytes(release, kProgram);

    const std::string sign = "--key " + Quoted(keyFile) + " --version 2.1 " + Quoted(release);
    ASSERT_EQ(RunTool(sign), 0);
    const std::string signedRelease = ReadBytes(release);
    EXPECT_EQ(SignedIdentityOf(signedRelease, {key.publicKey}), ReleaseIdentityFor("2.1"));

    // A second signature would sign the first; a text no program takes as a version is not
    // signed; the form without a version is gone.
    EXPECT_NE(RunTool(sign), 0);
    EXPECT_NE(RunTool("--key " + Quoted(keyFile) + " --version 2.1beta " + Quoted(release)), 0);
    EXPECT_NE(RunTool("--key " + Quoted(keyFile) + " " + Quoted(release)), 0);
    EXPECT_EQ(ReadBytes(release), signedRelease);

    const auto printed = dir.Path() / "public.txt";
    ASSERT_EQ(RunTool("--public-key " + Quoted(keyFile) + " > " + Quoted(printed)), 0);
    const auto keys = ParseUpdateKeys(ReadBytes(printed));
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0], key.publicKey);
}
#endif

}  // namespace
}  // namespace vantrel
