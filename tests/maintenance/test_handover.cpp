#include <gtest/gtest.h>

#include <QProcess>
#include <string>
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
using test::TempDir;
using test::WaitFor;
using test::WriteBytes;

// The stand-in for the new version: leaves a mark beside itself.
const std::string kNewProgram = "#!/bin/sh\n: > \"${0%/*}/mark\"\n";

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

// A run directory with an old executable, and a process standing in for the running program.
struct RunSetup {
    TempDir root;
    std::filesystem::path runDirectory;
    QProcess oldProcess;

    explicit RunSetup(const std::string& directoryName) {
        runDirectory = root.Path() / directoryName;
        std::filesystem::create_directories(runDirectory);
        WriteBytes(runDirectory / "vantrel-old", "old program");
        oldProcess.start("sleep", {"120"});
        oldProcess.waitForStarted(10000);
    }
    ~RunSetup() {
        oldProcess.kill();
        oldProcess.waitForFinished(10000);
    }
    UpdateContext Context(const std::vector<UpdateKey>& keys) {
        return UpdateContext{
            {runDirectory, "vantrel-old"}, static_cast<long>(oldProcess.processId()), keys};
    }
    bool Has(const std::string& name) const { return std::filesystem::exists(runDirectory / name); }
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

TEST_P(Handover, SignedUpdateIsStartedAndTheOldExecutableRemovedAfterItsProcessEnds) {
    const KeyPair key = MakeKeyPair();
    LocalServer server = MakeReleaseServer(Signed(kNewProgram, key));
    RunSetup run(GetParam());
    ASSERT_EQ(run.oldProcess.state(), QProcess::Running);
    HookLog log;

    const auto outcome =
        RunUpdate({server.Url("/Corvane2.1"), "2.1"}, run.Context({key.publicKey}), log.Hooks());

    ASSERT_EQ(outcome, UpdateOutcome::HandedOver);
    EXPECT_EQ(log.shown, 1);
    EXPECT_EQ(log.messages, std::vector<GbkText>{UpdateAnnouncementText()});
    EXPECT_EQ(log.positions.back(), 1000);
    EXPECT_EQ(log.titles, std::vector<GbkText>{"\xCF\xC2\xD4\xD8\xCD\xEA\xB3\xC9"});  // 下载完成
    EXPECT_EQ(log.ended, 1);
    // [配置] 待删旧版=vantrel-old, in GBK.
    EXPECT_EQ(ReadBytes(run.runDirectory / "配置.ini"),
              "[\xC5\xE4\xD6\xC3]\r\n\xB4\xFD\xC9\xBE\xBE\xC9\xB0\xE6=vantrel-old\r\n");
    EXPECT_EQ(ReadBytes(run.runDirectory / "Corvane2.1"), kNewProgram);

    // The new version runs; the old executable waits for its process.
    EXPECT_TRUE(WaitFor([&] { return run.Has("mark"); }));
    EXPECT_TRUE(run.Has("vantrel-old"));
    EXPECT_TRUE(run.Has(kSelfDeleteScriptName));

    run.oldProcess.kill();
    ASSERT_TRUE(run.oldProcess.waitForFinished(10000));
    EXPECT_TRUE(
        WaitFor([&] { return !run.Has("vantrel-old") && !run.Has(kSelfDeleteScriptName); }));
    EXPECT_TRUE(run.Has("Corvane2.1"));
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
    bool trustSigner;
};

// Nothing changes on disk beyond the run directory as it was, the user is told, the program
// goes on.
TEST(UpdateRefused, RunningProgramStaysWhenTheUpdateCannotBeInstalled) {
    const KeyPair key = MakeKeyPair();
    const KeyPair stranger = MakeKeyPair();
    const RefusalCase cases[] = {
        {"signed by an untrusted key", Signed(kNewProgram, stranger), true},
        {"unsigned", kNewProgram, true},
        {"download fails", "", true},
        {"build without keys", Signed(kNewProgram, key), false},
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
        HookLog log;
        const auto context = run.Context(c.trustSigner ? std::vector<UpdateKey>{key.publicKey}
                                                       : std::vector<UpdateKey>{});
        EXPECT_EQ(RunUpdate({server.Url("/Corvane2.1"), "2.1"}, context, log.Hooks()),
                  UpdateOutcome::NotInstalled);
        ASSERT_EQ(log.messages.size(), 2u);
        EXPECT_EQ(log.messages[0], UpdateAnnouncementText());
        EXPECT_EQ(log.messages[1], c.trustSigner ? UpdateNotInstalledText() : UpdateNoKeysText());
        EXPECT_TRUE(log.titles.empty());
        EXPECT_EQ(log.ended, 0);
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(run.runDirectory)) {
            left.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(left, std::vector<std::string>{"vantrel-old"});
    }
}

// On this system a running executable's file can be replaced; the hand-over would then delete
// the new version as the old one.
TEST(UpdateRefused, NeverDownloadsOverTheRunningExecutable) {
    const KeyPair key = MakeKeyPair();
    LocalServer server = MakeReleaseServer(Signed(kNewProgram, key));
    RunSetup run("run");
    WriteBytes(run.runDirectory / "Corvane2.1", "running program");
    HookLog log;
    UpdateContext context = run.Context({key.publicKey});
    context.location.executableName = "Corvane2.1";
    EXPECT_EQ(RunUpdate({server.Url("/Corvane2.1"), "2.1"}, context, log.Hooks()),
              UpdateOutcome::NotInstalled);
    EXPECT_EQ(ReadBytes(run.runDirectory / "Corvane2.1"), "running program");
    EXPECT_FALSE(run.Has("配置.ini"));
    EXPECT_EQ(log.ended, 0);
}

// The whole check, from the maker's page on.
TEST(CheckForUpdate, ReadsTheOfferFromTheMakersPage) {
    const KeyPair key = MakeKeyPair();
    LocalServer releases = MakeReleaseServer(Signed(kNewProgram, key));
    struct PageCase {
        const char* name;
        std::string page;
        UpdateOutcome outcome;
        size_t messages;
    };
    const PageCase cases[] = {
        {"no offer", "one----1\r\ntwo----2\r\n", UpdateOutcome::NoUpdate, 0},
        {"this version", "xiazai" + releases.Url("/Corvane2.1") + "|2.0banben",
         UpdateOutcome::NoUpdate, 0},
        {"unusable version", "xiazai" + releases.Url("/Corvane2.1") + "|2.1/xbanben",
         UpdateOutcome::NoUpdate, 0},
        // Announced; the empty address cannot be downloaded; start-up goes on.
        {"marker only, in capitals", "categories BANBEN", UpdateOutcome::NotInstalled, 2},
        {"new version", "xiazai" + releases.Url("/Corvane2.1") + "|2.1banben",
         UpdateOutcome::HandedOver, 1},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::SetMakerPage(c.page);
        RunSetup run("run");
        HookLog log;
        EXPECT_EQ(CheckForUpdate(run.Context({key.publicKey}), log.Hooks()), c.outcome);
        EXPECT_EQ(log.messages.size(), c.messages);
        EXPECT_EQ(log.shown, c.messages > 0 ? 1 : 0);
        EXPECT_EQ(run.Has("配置.ini"), c.outcome == UpdateOutcome::HandedOver);
        if (c.outcome == UpdateOutcome::HandedOver) {
            EXPECT_TRUE(WaitFor([&] { return run.Has("mark"); }));
        }
    }
}

}  // namespace
}  // namespace vantrel
