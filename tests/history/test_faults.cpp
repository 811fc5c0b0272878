// What the history does when its file is damaged, cannot be written or is written by two
// processes at once: the damaged file is moved aside and a new one started, a refusal comes
// back as a message and leaves the file as it was, and both writers' runs are kept.

#include <grp.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>

#include "HistoryTestSupport.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;
using history::HistoryStore;
using history::RunKind;
using history::RunRecord;

// A batch of `keywords` keywords with `rows` placements each.
RunRecord Batch(const std::string& when, int keywords, int rows) {
    RunRecord run;
    run.startedAt = Day(when);
    run.kind = RunKind::Batch;
    for (int k = 0; k < keywords; ++k) {
        std::vector<PromotedGoodsRow> placements;
        for (int r = 1; r <= rows; ++r) placements.push_back(RowOf(r, std::to_string(1000 + r)));
        run.searches.push_back(Search("关键词" + std::to_string(k), std::move(placements)));
    }
    return run;
}

std::vector<fs::path> Files(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// A history of a few hundred kilobytes, closed (so its log is folded into the file).
void MakeHistory(const fs::path& path, int runs) {
    auto opened = HistoryStore::Open(path.string());
    ASSERT_TRUE(opened.store) << opened.error;
    for (int i = 0; i < runs; ++i) {
        ASSERT_TRUE(opened.store->Record(Batch("2026-03-01T08:00:00Z", 5, 20)).Ok());
    }
}

void Overwrite(const fs::path& path, size_t offset, const std::string& bytes) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(offset));
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST(HistoryFaults, ADamagedFileIsMovedAsideAndANewHistoryStarted) {
    const struct {
        const char* name;
        std::function<void(const fs::path&)> damage;
    } cases[] = {
        {"pages overwritten",
         [](const fs::path& path) {
             MakeHistory(path, 10);
             Overwrite(path, 4096 * 6, std::string(4096 * 4, '\x5A'));
         }},
        {"cut short",
         [](const fs::path& path) {
             MakeHistory(path, 10);
             fs::resize_file(path, fs::file_size(path) / 2);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path path = dir.Path() / "history.sqlite3";
        c.damage(path);
        const std::string damaged = ReadBytes(path);

        const auto opened = HistoryStore::Open(path.string());
        ASSERT_TRUE(opened.store) << opened.error;
        EXPECT_EQ(opened.error, "");
        EXPECT_NE(opened.notice.find("moved aside as " + path.string() + ".broken-"),
                  std::string::npos)
            << opened.notice;

        // The damaged bytes are kept whole under the new name; the new file works.
        std::vector<fs::path> broken;
        for (const fs::path& file : Files(dir.Path())) {
            if (file.filename().string().starts_with("history.sqlite3.broken-")) {
                broken.push_back(file);
            }
        }
        ASSERT_EQ(broken.size(), 1u);
        EXPECT_EQ(ReadBytes(broken[0]), damaged);
        EXPECT_TRUE(opened.store->GoodsIds().value.empty());
        const auto recorded = opened.store->Record(Batch("2026-03-02T08:00:00Z", 1, 3));
        EXPECT_TRUE(recorded.Ok()) << recorded.error;
        EXPECT_EQ(recorded.notice, "");
    }
}

TEST(HistoryFaults, TheWholeCheckIsDoneOnceADay) {
    TempDir dir;
    const fs::path path = dir.Path() / "history.sqlite3";
    MakeHistory(path, 10);
    ASSERT_TRUE(HistoryStore::Open(path.string()).store);  // checked, and noted
    // Damage among the rows, where opening does not read.
    const size_t pages = fs::file_size(path) / 4096;
    Overwrite(path, 4096 * (pages * 3 / 4), std::string(4096, '\x5A'));

    {
        const auto sameDay = HistoryStore::Open(path.string());
        ASSERT_TRUE(sameDay.store) << sameDay.error;
        EXPECT_EQ(sameDay.notice, "");
    }
    const auto always = HistoryStore::Open(path.string(), {.create = true, .checkInterval = {}});
    ASSERT_TRUE(always.store) << always.error;
    EXPECT_NE(always.notice.find("moved aside"), std::string::npos) << always.notice;
}

// Runs `work` in a child process that may not write into `folder`: the folder is made
// read-only, and a root test process gives up root in the child first (root writes anywhere).
// 77 from the child means this machine cannot give up root.
int AsUserWhoMayNotWrite(const fs::path& folder, const std::function<int()>& work) {
    fs::permissions(folder, fs::perms(0555));
    return InChild([&] {
        if (geteuid() == 0) {
            const uid_t nobody = 65534;
            if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) {
                return 77;
            }
        }
        return work();
    });
}

TEST(HistoryFaults, AReadOnlyFolderGivesAMessageAndLeavesTheFileAlone) {
    TempDir dir;
    fs::permissions(dir.Path(), fs::perms(0755));  // the user of the child must reach into it
    const fs::path empty = dir.Path() / "empty";
    const fs::path kept = dir.Path() / "kept";
    fs::create_directory(empty);
    fs::create_directory(kept);
    MakeHistory(kept / "history.sqlite3", 2);
    const std::string before = ReadBytes(kept / "history.sqlite3");

    const struct {
        const char* name;
        fs::path folder;
    } cases[] = {{"no file yet", empty}, {"a history already there", kept}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = c.folder / "history.sqlite3";
        const auto filesBefore = Files(c.folder);
        const int status = AsUserWhoMayNotWrite(c.folder, [&] {
            const auto opened = HistoryStore::Open(path.string());
            if (!opened.store) {
                std::fprintf(stderr, "refused as it should be: %s\n", opened.error.c_str());
                return opened.error.empty() || !opened.notice.empty() ? 2 : 0;
            }
            // Opened for reading only: the run is refused with a message.
            const auto recorded = opened.store->Record(Batch("2026-03-02T08:00:00Z", 2, 3));
            if (recorded.Ok()) return 3;
            std::fprintf(stderr, "refused as it should be: %s\n", recorded.error.c_str());
            return 0;
        });
        if (status == 77) GTEST_SKIP() << "cannot give up root here";
        EXPECT_EQ(status, 0);
        fs::permissions(c.folder, fs::perms(0755));
        EXPECT_EQ(Files(c.folder), filesBefore);
    }
    EXPECT_EQ(ReadBytes(kept / "history.sqlite3"), before);
}

TEST(HistoryFaults, AFullDiskRefusesTheRunAndKeepsTheHistoryBeforeIt) {
    TempDir dir;
    const fs::path path = dir.Path() / "history.sqlite3";
    MakeHistory(path, 1);
    // The child may write files of at most 256 KiB: the log of a 200-keyword batch is larger.
    const int status = InChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        auto opened = HistoryStore::Open(path.string());
        if (!opened.store) return 2;
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        const rlim_t unlimited = limit.rlim_cur;
        limit.rlim_cur = 256 * 1024;
        setrlimit(RLIMIT_FSIZE, &limit);
        const auto refused = opened.store->Record(Batch("2026-03-02T08:00:00Z", 200, 20));
        if (refused.Ok() || refused.error.empty()) return 3;
        // Room again: the same store goes on recording.
        limit.rlim_cur = unlimited;
        setrlimit(RLIMIT_FSIZE, &limit);
        return opened.store->Record(Batch("2026-03-03T08:00:00Z", 1, 2)).Ok() ? 0 : 4;
    });
    EXPECT_EQ(status, 0);

    const auto opened = HistoryStore::Open(path.string());
    ASSERT_TRUE(opened.store) << opened.error;
    EXPECT_EQ(opened.notice, "");
    RawDb raw(path);
    EXPECT_EQ(raw.Value("SELECT group_concat(started_at, ' ') FROM runs"),
              "2026-03-01T08:00:00Z 2026-03-03T08:00:00Z");
    EXPECT_EQ(raw.Value("SELECT count(*) FROM placements"), "102");
}

TEST(HistoryFaults, TwoProcessesRecordingAtOnceBothKeepEveryRun) {
    TempDir dir;
    const fs::path path = dir.Path() / "new" / "history.sqlite3";  // neither finds a file
    constexpr int kRuns = 15;
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> children;
    for (int writer = 0; writer < 2; ++writer) {
        const pid_t child = fork();
        if (child == 0) {
            close(gate[1]);
            char byte = 0;
            (void)!read(gate[0], &byte, 1);  // returns when the parent closes its end
            auto opened = HistoryStore::Open(path.string());
            if (!opened.store) {
                std::fprintf(stderr, "writer %d: %s\n", writer, opened.error.c_str());
                _exit(2);
            }
            for (int i = 0; i < kRuns; ++i) {
                RunRecord run = Batch("2026-03-01T08:00:00Z", 20, 20);
                run.query = "writer " + std::to_string(writer);
                const auto recorded = opened.store->Record(run);
                if (!recorded.Ok()) {
                    std::fprintf(stderr, "writer %d: %s\n", writer, recorded.error.c_str());
                    _exit(3);
                }
            }
            _exit(0);
        }
        ASSERT_GT(child, 0);
        children.push_back(child);
    }
    close(gate[0]);
    close(gate[1]);
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    RawDb raw(path);
    EXPECT_EQ(raw.Value("SELECT group_concat(n, ' ') FROM (SELECT count(*) AS n FROM runs "
                        "GROUP BY query)"),
              std::to_string(kRuns) + " " + std::to_string(kRuns));
    EXPECT_EQ(raw.Value("SELECT count(*) FROM placements"), std::to_string(2 * kRuns * 400));
    EXPECT_EQ(raw.Value("PRAGMA integrity_check"), "ok");
}

}  // namespace
}  // namespace vantrel::test
