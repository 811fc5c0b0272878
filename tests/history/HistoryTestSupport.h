#pragma once
// Shared by the history tests: temporary folders, rows as the analyses make them, a raw look
// into the file, and work done in a child process.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "history/HistoryStore.h"
#include "support/TempDir.h"
#include "text/CodePage.h"

namespace vantrel::test {

// A row as the analyses make it, from UTF-8 cells: id, name, goods id, price, group price,
// rank, quality, bid, daily limit, sales, group buys, shop name, shop goods, shop sales.
inline PromotedGoodsRow Row(std::initializer_list<std::string> utf8Cells) {
    PromotedGoodsRow row;
    size_t i = 0;
    for (const std::string& cell : utf8Cells) row[i++] = Utf8ToGbk(cell);
    return row;
}

// Row k (from 1) of a plain answer for one goods id: rank 1 + 6 (k - 1).
inline PromotedGoodsRow RowOf(int k, const std::string& goodsId, const std::string& bid = "1.5") {
    return Row({std::to_string(k), "goods " + goodsId, goodsId, "12.9", "9.9",
                std::to_string(1 + 6 * (k - 1)), "85", bid, "50", "345", "6", "shop", "12",
                "10万+"});
}

inline history::SearchRecord Search(const std::string& keywordUtf8,
                                    std::vector<PromotedGoodsRow> rows) {
    return {.keyword = Utf8ToGbk(keywordUtf8),
            .answered = true,
            .outcome = "answered",
            .rows = std::move(rows)};
}

inline history::TimePoint Day(const std::string& iso) { return *history::ParseUtc(iso); }

inline history::RunRecord KeywordRun(const std::string& when, const std::string& keywordUtf8,
                                     std::vector<PromotedGoodsRow> rows) {
    history::RunRecord run;
    run.startedAt = Day(when);
    run.kind = history::RunKind::Keyword;
    run.query = Utf8ToGbk(keywordUtf8);
    run.searches.push_back(Search(keywordUtf8, std::move(rows)));
    return run;
}

// A raw connection to the file, for looking at what the store wrote or making the file it is
// to find.
class RawDb {
public:
    explicit RawDb(const std::filesystem::path& path) { sqlite3_open(path.c_str(), &db_); }
    ~RawDb() { sqlite3_close(db_); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    // Runs statements; an empty string means they succeeded.
    std::string Exec(const std::string& sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK) return {};
        std::string message = error != nullptr ? error : "failed";
        sqlite3_free(error);
        return message;
    }
    // The first column of the first row as text ("" when none).
    std::string Value(const std::string& sql) {
        sqlite3_stmt* statement = nullptr;
        std::string value;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(statement, 0);
            if (text != nullptr) value = reinterpret_cast<const char*>(text);
        }
        sqlite3_finalize(statement);
        return value;
    }

private:
    sqlite3* db_ = nullptr;
};

// The exit status of `work` run in a forked child (-1 when it did not exit normally). The test
// program has no other threads, so the child may do anything the parent could.
inline int InChild(const std::function<int()>& work) {
    const pid_t child = fork();
    if (child == 0) _exit(work());
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace vantrel::test
