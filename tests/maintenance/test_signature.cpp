#include <gtest/gtest.h>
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
using test::TempDir;
using test::WriteBytes;

const std::string kProgram = "#!/bin/sh\necho new version\n" + std::string(3000, 'x');

struct SignatureCase {
    const char* name;
    std::string file;
    bool trustSigner;  // the signer's key is in the trusted list
    bool accepted;
};

TEST(UpdateSignature, AcceptsOnlyFilesSignedByATrustedKey) {
    const KeyPair trusted = MakeKeyPair();
    const KeyPair stranger = MakeKeyPair();
    const KeyPair other = MakeKeyPair();  // trusted, but signs nothing here
    const std::string good = Signed(kProgram, trusted);
    std::string flipped = good;
    flipped[10] ^= 0x01;
    std::string badSignature = good;
    badSignature[kProgram.size() + 5] ^= 0x40;

    const SignatureCase cases[] = {
        {"valid", good, true, true},
        {"one program byte changed", flipped, true, false},
        {"one signature byte changed", badSignature, true, false},
        {"signed by an untrusted key", Signed(kProgram, stranger), false, false},
        {"no signature", kProgram, true, false},
        {"truncated", good.substr(0, good.size() - 1), true, false},
        {"shorter than a block", good.substr(good.size() - 40), true, false},
        {"empty", "", true, false},
        {"signed empty program", Signed("", trusted), true, true},
    };
    for (const SignatureCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<UpdateKey> keys{other.publicKey};
        if (c.trustSigner) keys.push_back(trusted.publicKey);
        EXPECT_EQ(HasValidSignature(c.file, keys), c.accepted);

        TempDir dir;
        const auto path = dir.Path() / "Corvane2.1";
        WriteBytes(path, c.file);
        ASSERT_EQ(VerifyAndSealUpdate(path, keys), c.accepted);
        if (c.accepted) {
            // The block is cut off and the file made executable.
            EXPECT_EQ(ReadBytes(path), c.file.substr(0, c.file.size() - kSignatureBlockSize));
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
    EXPECT_FALSE(HasValidSignature(Signed(kProgram, key), {}));
    EXPECT_TRUE(ParseUpdateKeys("").empty());

    TempDir dir;
    const auto path = dir.Path() / "Corvane2.1";
    WriteBytes(path, Signed(kProgram, key));
    EXPECT_FALSE(VerifyAndSealUpdate(path, {}));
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

TEST(UpdateSignature, TheBlockIsSignatureThenMagic) {
    const KeyPair key = MakeKeyPair();
    const auto block = MakeSignatureBlock("payload", key.privatePem);
    ASSERT_TRUE(block.has_value());
    ASSERT_EQ(block->size(), 72u);
    EXPECT_EQ(block->substr(64), "VNTRSIG1");
    EXPECT_FALSE(MakeSignatureBlock("payload", "not a key").has_value());
}

#ifdef VANTREL_SIGN_RELEASE_TOOL
TEST(SignReleaseTool, SignsAFileThatTheCheckAccepts) {
    const KeyPair key = MakeKeyPair();
    TempDir dir;
    const auto keyFile = dir.Path() / "release key.pem";
    const auto release = dir.Path() / "Corvane2.1";
    WriteBytes(keyFile, key.privatePem);
    WriteBytes(release, kProgram);

    const std::string tool = VANTREL_SIGN_RELEASE_TOOL;
    const std::string sign =
        "'" + tool + "' --key '" + keyFile.string() + "' '" + release.string() + "'";
    ASSERT_EQ(std::system(sign.c_str()), 0);
    EXPECT_TRUE(HasValidSignature(ReadBytes(release), {key.publicKey}));

    const auto printed = dir.Path() / "public.txt";
    const std::string show =
        "'" + tool + "' --public-key '" + keyFile.string() + "' > '" + printed.string() + "'";
    ASSERT_EQ(std::system(show.c_str()), 0);
    const auto keys = ParseUpdateKeys(ReadBytes(printed));
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0], key.publicKey);
}
#endif

}  // namespace
}  // namespace vantrel
