#include <elf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoro/QCoroTask>
#include <QProcess>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "maintenance/Updater.h"
#include "text/CodePage.h"

namespace vantrel {
namespace {

using test::KeyPair;
using test::LocalServer;
using test::MakeKeyPair;
using test::ReadBytes;
using test::Signed;
using test::SignedAs;
using test::SignedFor;
using test::TempDir;
using test::WaitFor;
using test::WriteBytes;

// The stand-in for the new version is a copy of this test program in a run directory that holds
// a file "stand-in": started there, it leaves a mark beside itself and keeps running well past
// the settle time, as a real new version would, without running any test.
const bool kRunAsStandIn = [] {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !std::filesystem::exists(self.parent_path() / "stand-in", error)) return false;
    std::ofstream(self.parent_path() / "mark");
    std::this_thread::sleep_for(kStartSettleTime + std::chrono::seconds(5));
    _exit(0);
}();

// Long enough for a program that ends at once to have ended.
constexpr std::chrono::milliseconds kShortSettle{1000};

const std::string& StandInProgram() {
    static const std::string bytes = ReadBytes("/proc/self/exe");
    return bytes;
}

// A real program of this machine that ends as soon as it starts.
const std::string& EndsAtOnceProgram() {
    static const std::string bytes = ReadBytes("/bin/true");
    return bytes;
}

// Bytes that no hand-over gets as far as starting.
const std::string kSomeProgram =
    "\x7f"
    "ELF not started\n";

// What the window side of the update saw.
struct HookLog {
    int shown = 0;
    std::vector<GbkText> messages;
    std::vector<int> positions;
    std::vector<GbkText> titles;
    int ended = 0;

    UpdateHooks Hooks() {
        UpdateHooks hooks;
        hooks.showWindow = [this] { ++shown; };
        hooks.showMessage = [this](const GbkText& text) { messages.push_back(text); };
        hooks.progress = [this](int position) { positions.push_back(position); };
        hooks.setTitle = [this](const GbkText& title) { titles.push_back(title); };
        hooks.endProgram = [this] { ++ended; };
        return hooks;
    }
};

// A run directory with the old executable "vantrel" (the running program's name, which the
// update keeps) and the mark that makes a copy of this test program a stand-in there.
struct RunSetup {
    TempDir root;
    std::filesystem::path runDirectory;

    explicit RunSetup(const std::string& directoryName) {
        runDirectory = root.Path() / directoryName;
        std::filesystem::create_directories(runDirectory);
        WriteBytes(runDirectory / "vantrel", "old program");
        std::filesystem::permissions(runDirectory / "vantrel", std::filesystem::perms(0755));
        WriteBytes(runDirectory / "stand-in", "");
    }
    UpdateContext Context(const std::vector<UpdateKey>& keys) {
        return UpdateContext{{runDirectory, "vantrel"}, keys};
    }
    bool Has(const std::string& name) const { return std::filesystem::exists(runDirectory / name); }

    // Files a user or an earlier version left there, which no hand-over touches.
    void PlantEarlierFiles() {
        WriteBytes(runDirectory / "配置.ini", "[earlier]\r\n");
        WriteBytes(runDirectory / "notes.txt", "mine\n");
    }
    // Every file in the run directory and its bytes.
    std::map<std::string, std::string> Files() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(runDirectory)) {
            files[entry.path().filename().string()] = ReadBytes(entry.path());
        }
        return files;
    }
};

bool AnythingNamed(const std::filesystem::path& dir, const std::string& name) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (entry.path().filename() == name) return true;
    }
    return false;
}

LocalServer MakeReleaseServer(const std::string& release) {
    return LocalServer([release](httplib::Server& server) {
        server.Get("/Corvane2.1", [release](const httplib::Request&, httplib::Response& response) {
            response.set_content(release, "application/octet-stream");
        });
    });
}

class Handover : public ::testing::TestWithParam<std::string> {};

TEST_P(Handover, SignedUpdateTakesTheRunningProgramsNameAndRuns) {
    const KeyPair key = MakeKeyPair();
    LocalServer server = MakeReleaseServer(SignedFor(StandInProgram(), key, "2.1"));
    RunSetup run(GetParam());
    run.PlantEarlierFiles();
    HookLog log;

    const auto outcome = QCoro::waitFor(
        RunUpdate({server.Url("/Corvane2.1"), "2.1"}, run.Context({key.publicKey}), log.Hooks()));

    ASSERT_EQ(outcome, UpdateOutcome::HandedOver);
    EXPECT_EQ(log.shown, 1);
    EXPECT_EQ(log.messages, std::vector<GbkText>{UpdateAnnouncementText()});
    EXPECT_EQ(log.positions.back(), 1000);
    EXPECT_EQ(log.titles, std::vector<GbkText>{"\xCF\xC2\xD4\xD8\xCD\xEA\xB3\xC9"});  // 下载完成
    EXPECT_EQ(log.ended, 1);
    // The new program is "vantrel" now, and it runs; nothing else is left behind, and what was
    // there besides is as it was.
    EXPECT_EQ(ReadBytes(run.runDirectory / "vantrel"), StandInProgram());
    EXPECT_TRUE(run.Has("mark"));
    std::vector<std::string> left;
    for (const auto& [name, bytes] : run.Files()) left.push_back(name);
    EXPECT_EQ(left,
              (std::vector<std::string>{"mark", "notes.txt", "stand-in", "vantrel", "配置.ini"}));
    EXPECT_EQ(ReadBytes(run.runDirectory / "配置.ini"), "[earlier]\r\n");
    EXPECT_FALSE(AnythingNamed(run.root.Path(), "pwned"));
    EXPECT_FALSE(std::filesystem::exists("pwned"));
}

INSTANTIATE_TEST_SUITE_P(
    RunDirectories, Handover,
    ::testing::Values(std::string("run"),
                      std::string("my run $(touch pwned) `touch pwned` 'q\"\n;x")),
    [](const auto& info) { return info.index == 0 ? "Plain" : "Hostile"; });

struct RefusalCase {
    const char* name;
    std::string served;  // what /Corvane2.1 answers; empty: 404
    bool trustSigner = true;
};

// Nothing in the run directory changes, the user is told, the program goes on.
TEST(UpdateRefused, RunningProgramStaysWhenTheUpdateCannotBeInstalled) {
    const KeyPair key = MakeKeyPair();
    const KeyPair stranger = MakeKeyPair();
    const RefusalCase cases[] = {
        {"signed by an untrusted key", SignedFor(kSomeProgram, stranger, "2.1")},
        {"unsigned", kSomeProgram},
        {"download fails", ""},
        {"build without keys", SignedFor(kSomeProgram, key, "2.1"), false},
        // An older release, or one made for another version, handed in under this offer.
        {"signed for an older version", SignedFor(kSomeProgram, key, "1.9")},
        {"signed for another version", SignedFor(kSomeProgram, key, "2.2")},
        {"signed for another file name", SignedAs(kSomeProgram, key, {"2.1", "Corvane2.2"})},
        {"signed for no version", Signed(kSomeProgram, key)},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        LocalServer server([&](httplib::Server& s) {
            s.Get("/Corvane2.1", [&](const httplib::Request&, httplib::Response& response) {
                if (c.served.empty())
                    response.status = 404;
                else
                    response.set_content(c.served, "application/octet-stream");
            });
        });
        RunSetup run("run");
        run.PlantEarlierFiles();
        const auto before = run.Files();
        HookLog log;
        const auto context = run.Context(c.trustSigner ? std::vector<UpdateKey>{key.publicKey}
                                                       : std::vector<UpdateKey>{});
        EXPECT_EQ(QCoro::waitFor(RunUpdate({server.Url("/Corvane2.1"), "2.1"}, context, log.Hooks())),
                  UpdateOutcome::NotInstalled);
        ASSERT_EQ(log.messages.size(), 2u);
        EXPECT_EQ(log.messages[0], UpdateAnnouncementText());
        EXPECT_EQ(log.messages[1], c.trustSigner ? UpdateNotInstalledText() : UpdateNoKeysText());
        EXPECT_TRUE(log.titles.empty());
        EXPECT_EQ(log.ended, 0);
        EXPECT_EQ(run.Files(), before);
    }
}

// On this system a running executable's file can be replaced; the hand-over would then delete
// the new version as the old one.
TEST(UpdateRefused, NeverDownloadsOverTheRunningExecutable) {
    const KeyPair key = MakeKeyPair();
    LocalServer server = MakeReleaseServer(SignedFor(kSomeProgram, key, "2.1"));
    RunSetup run("run");
    WriteBytes(run.runDirectory / "Corvane2.1", "running program");
    HookLog log;
    UpdateContext context = run.Context({key.publicKey});
    context.location.executableName = "Corvane2.1";
    WriteBytes(run.runDirectory / "vantrel", "old program");
    EXPECT_EQ(QCoro::waitFor(RunUpdate({server.Url("/Corvane2.1"), "2.1"}, context, log.Hooks())),
              UpdateOutcome::NotInstalled);
    EXPECT_EQ(ReadBytes(run.runDirectory / "Corvane2.1"), "running program");
    EXPECT_FALSE(run.Has("配置.ini"));
    EXPECT_EQ(log.ended, 0);
}

// The whole check, from the maker's page on.
TEST(CheckForUpdate, ReadsTheOfferFromTheMakersPage) {
    const KeyPair key = MakeKeyPair();
    LocalServer releases = MakeReleaseServer(SignedFor(StandInProgram(), key, "2.1"));
    const std::string address = releases.Url("/Corvane2.1");
    struct PageCase {
        const char* name;
        std::string page;
        UpdateOutcome outcome;
        size_t messages;
    };
    const PageCase cases[] = {
        {"no offer", "one----1\r\ntwo----2\r\n", UpdateOutcome::NoUpdate, 0},
        {"this version", "xiazai" + address + "|2.0banben", UpdateOutcome::NoUpdate, 0},
        {"this version, other form", "xiazai" + address + "|2.00banben", UpdateOutcome::NoUpdate,
         0},
        {"older version", "xiazai" + address + "|1.9banben", UpdateOutcome::NoUpdate, 0},
        {"unusable version", "xiazai" + address + "|2.1/xbanben", UpdateOutcome::NoUpdate, 0},
        {"marker only, in capitals", "categories BANBEN", UpdateOutcome::NoUpdate, 0},
        {"new version", "xiazai" + address + "|2.1banben", UpdateOutcome::HandedOver, 1},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::SetMakerPage(c.page);
        RunSetup run("run");
        HookLog log;
        EXPECT_EQ(QCoro::waitFor(CheckForUpdate(test::MakerPageUrl(), run.Context({key.publicKey}),
                                             log.Hooks())),
                  c.outcome);
        EXPECT_EQ(log.messages.size(), c.messages);
        EXPECT_EQ(log.shown, c.messages > 0 ? 1 : 0);
        const bool handedOver = c.outcome == UpdateOutcome::HandedOver;
        EXPECT_EQ(ReadBytes(run.runDirectory / "vantrel"),
                  handedOver ? StandInProgram() : "old program");
        EXPECT_EQ(run.Has("mark"), handedOver);
    }
}

// A copy of a real program of this machine with one header field changed.
template <typename Field>
std::string Patched(std::string program, size_t offset, Field value) {
    std::memcpy(program.data() + offset, &value, sizeof value);
    return program;
}

#if defined(__x86_64__)
constexpr Elf64_Half kForeignMachine = EM_AARCH64;
#else
constexpr Elf64_Half kForeignMachine = EM_X86_64;
#endif

struct HandOverCase {
    const char* name;
    std::string program;
    ExecutableCheck check;
    HandoverResult result;
    bool plant = true;  // an earlier 配置.ini and script lie in the run directory
    int mode = 0755;
};

HandoverResult RunHandOver(RunSetup& run, const std::filesystem::path& program,
                           std::chrono::milliseconds settle = kStartSettleTime) {
    const UpdateContext context = run.Context({});
    return QCoro::waitFor(HandOver(context.location, program, settle));
}

// A file that cannot run here, or that ends as soon as it starts, is deleted and the old
// executable is back under its name, byte for byte; nothing else in the folder changes.
TEST(HandOver, KeepsTheOldProgramWhenTheNewOneCannotRun) {
    const std::string& real = EndsAtOnceProgram();
    ASSERT_GT(real.size(), 1000u);
    const HandOverCase cases[] = {
        {"a script", "#!/bin/sh\nsleep 10\n", ExecutableCheck::NotElf,
         HandoverResult::NotExecutable},
        {"empty", "", ExecutableCheck::NotElf, HandoverResult::NotExecutable},
        {"text", "old program", ExecutableCheck::NotElf, HandoverResult::NotExecutable},
        {"foreign architecture", Patched(real, offsetof(Elf64_Ehdr, e_machine), kForeignMachine),
         ExecutableCheck::WrongMachine, HandoverResult::NotExecutable},
        {"32-bit", Patched(real, EI_CLASS, static_cast<char>(ELFCLASS32)),
         ExecutableCheck::WrongClass, HandoverResult::NotExecutable},
        {"other byte order", Patched(real, EI_DATA, static_cast<char>(ELFDATA2MSB)),
         ExecutableCheck::WrongByteOrder, HandoverResult::NotExecutable},
        {"object file", Patched(real, offsetof(Elf64_Ehdr, e_type), Elf64_Half{ET_REL}),
         ExecutableCheck::WrongType, HandoverResult::NotExecutable},
        {"truncated", real.substr(0, real.size() / 2), ExecutableCheck::Truncated,
         HandoverResult::NotExecutable},
        {"only the header", real.substr(0, sizeof(Elf64_Ehdr)), ExecutableCheck::Truncated,
         HandoverResult::NotExecutable},
        {"ends at once", real, ExecutableCheck::Runnable, HandoverResult::NotStarted},
        {"ends at once, nothing earlier", real, ExecutableCheck::Runnable,
         HandoverResult::NotStarted, false},
        // The start itself reports the failure.
        {"not allowed to run", real, ExecutableCheck::Runnable, HandoverResult::NotStarted, true,
         0644},
    };
    for (const HandOverCase& c : cases) {
        SCOPED_TRACE(c.name);
        RunSetup run("run");
        if (c.plant) run.PlantEarlierFiles();
        const auto before = run.Files();
        const auto program = run.runDirectory / "Corvane2.1";
        WriteBytes(program, c.program);
        std::filesystem::permissions(program, std::filesystem::perms(c.mode));
        EXPECT_EQ(CheckExecutable(program), c.check);

        EXPECT_EQ(RunHandOver(run, program, kShortSettle), c.result);
        EXPECT_EQ(run.Files(), before);
        EXPECT_TRUE(std::filesystem::status(run.runDirectory / "vantrel").permissions() ==
                    std::filesystem::perms(0755));
        EXPECT_FALSE(HandoverFailedText(c.result).empty());
    }
}

TEST(HandOver, NeverDeletesTheRunningProgramsOwnFile) {
    RunSetup run("run");
    EXPECT_EQ(RunHandOver(run, run.runDirectory / "vantrel"), HandoverResult::NotStarted);
    EXPECT_EQ(ReadBytes(run.runDirectory / "vantrel"), "old program");
}

// The new program takes the old one's name at once and counts as started only once it has kept
// running for the settle time; a program that ends within it gives the name back to the old one.
TEST(HandOver, TheNewProgramKeepsRunningUnderTheOldName) {
    RunSetup run("run");
    run.PlantEarlierFiles();
    const auto program = run.runDirectory / "Corvane2.1";
    WriteBytes(program, StandInProgram());
    std::filesystem::permissions(program, std::filesystem::perms(0755));
    ASSERT_EQ(CheckExecutable(program), ExecutableCheck::Runnable);

    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(RunHandOver(run, program), HandoverResult::HandedOver);
    EXPECT_GE(std::chrono::steady_clock::now() - started, kStartSettleTime);
    EXPECT_TRUE(run.Has("mark"));
    EXPECT_FALSE(run.Has("Corvane2.1"));
    EXPECT_EQ(ReadBytes(run.runDirectory / "vantrel"), StandInProgram());
    std::vector<std::string> left;
    for (const auto& [name, bytes] : run.Files()) left.push_back(name);
    EXPECT_EQ(left,
              (std::vector<std::string>{"mark", "notes.txt", "stand-in", "vantrel", "配置.ini"}));
}

}  // namespace
}  // namespace vantrel
