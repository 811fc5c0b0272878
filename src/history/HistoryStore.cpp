#include "history/HistoryStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <set>
#include <string_view>
#include <utility>

#include "history/Schema.h"
#include "text/CodePage.h"

namespace vantrel::history {
namespace {

namespace fs = std::filesystem;

// Long enough for a batch of a few hundred keywords in the other process to be recorded.
constexpr int kBusyTimeoutMs = 5000;

constexpr std::string_view kUnlimited = "\xB2\xBB\xCF\xDE\xB6\xEE";  // 不限额

// A failed SQLite call; caught at the edge of every public function.
struct SqlFailure {
    int code = SQLITE_ERROR;
    std::string message;
};

bool IsDamage(int code) {
    const int primary = code & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// The failure's own words; the public functions say what was being done.
[[noreturn]] void Fail(sqlite3* db, int code) {
    throw SqlFailure{code, db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code)};
}

void Exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    const int code = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    if (code == SQLITE_OK) return;
    std::string message = error != nullptr ? error : sqlite3_errstr(code);
    sqlite3_free(error);
    throw SqlFailure{sqlite3_extended_errcode(db), std::move(message)};
}

class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        const int code = sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr);
        if (code != SQLITE_OK) Fail(db, sqlite3_extended_errcode(db));
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void BindText(int index, std::string_view text) {
        // A null pointer would bind NULL instead of an empty text.
        Check(sqlite3_bind_text(statement_, index, text.empty() ? "" : text.data(),
                                static_cast<int>(text.size()), SQLITE_TRANSIENT));
    }
    void BindInt(int index, int64_t value) { Check(sqlite3_bind_int64(statement_, index, value)); }
    void BindDouble(int index, double value) {
        Check(sqlite3_bind_double(statement_, index, value));
    }
    void BindNull(int index) { Check(sqlite3_bind_null(statement_, index)); }

    // True for a row, false when done.
    bool Step() {
        const int code = sqlite3_step(statement_);
        if (code == SQLITE_ROW) return true;
        if (code == SQLITE_DONE) return false;
        Fail(db_, sqlite3_extended_errcode(db_));
    }
    void Reset() {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }

    int Type(int column) const { return sqlite3_column_type(statement_, column); }
    int64_t Int(int column) const { return sqlite3_column_int64(statement_, column); }
    double Double(int column) const { return sqlite3_column_double(statement_, column); }
    std::string Text(int column) const {
        const auto* text = sqlite3_column_text(statement_, column);
        const int size = sqlite3_column_bytes(statement_, column);
        return text == nullptr
                   ? std::string()
                   : std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(size));
    }

private:
    void Check(int code) {
        if (code != SQLITE_OK) Fail(db_, code);
    }

    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

// ---- texts -------------------------------------------------------------------------

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Most cells are ASCII (numbers, ids), and ASCII is the same in both: a batch converts
// thousands of cells.
std::string ToUtf8(std::string_view gbk) {
    gbk = AsText(gbk);
    return IsAscii(gbk) ? std::string(gbk) : GbkToUtf8(gbk);
}

GbkText FromUtf8(std::string_view utf8) { return IsAscii(utf8) ? GbkText(utf8) : Utf8ToGbk(utf8); }

// ---- cells as typed values --------------------------------------------------------------

// The "%.13g" form the rows write their numbers in.
std::string NumberText(double value) {
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 13);
    return std::string(buffer, result.ptr);
}

std::optional<int64_t> ExactInteger(std::string_view text) {
    int64_t value = 0;
    const auto [end, code] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (code != std::errc() || end != text.data() + text.size()) return std::nullopt;
    // "007" or "-0" would not come back as written.
    if (std::to_string(value) != text) return std::nullopt;
    return value;
}

std::optional<double> ExactNumber(std::string_view text) {
    double value = 0;
    const auto [end, code] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (code != std::errc() || end != text.data() + text.size()) return std::nullopt;
    // SQLite keeps no NaN and may store -0.0 as the integer 0; "12.90" would come back as
    // "12.9".
    if (!std::isfinite(value) || (value == 0 && std::signbit(value)) || NumberText(value) != text) {
        return std::nullopt;
    }
    return value;
}

// A cell as the number it writes, when it gives back exactly the same text; else its text. An
// empty cell is NULL, except for the daily limit, whose NULL means "不限额".
void BindCell(Statement& statement, int index, std::string_view cell, bool limit = false) {
    cell = AsText(cell);
    if (limit && cell == kUnlimited) return statement.BindNull(index);
    if (cell.empty()) return limit ? statement.BindText(index, "") : statement.BindNull(index);
    if (const auto integer = ExactInteger(cell)) return statement.BindInt(index, *integer);
    if (const auto number = ExactNumber(cell)) return statement.BindDouble(index, *number);
    statement.BindText(index, ToUtf8(cell));
}

GbkText ReadCell(const Statement& statement, int column, bool limit = false) {
    switch (statement.Type(column)) {
        case SQLITE_INTEGER:
            return std::to_string(statement.Int(column));
        case SQLITE_FLOAT:
            return NumberText(statement.Double(column));
        case SQLITE_NULL:
            return limit ? GbkText(kUnlimited) : GbkText();
        default:
            return FromUtf8(statement.Text(column));
    }
}

std::optional<double> ReadNumber(const Statement& statement, int column) {
    const int type = statement.Type(column);
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) return statement.Double(column);
    return std::nullopt;
}

// The cells of a placement in the order the queries select them, from their first column on.
constexpr std::array<const char*, 14> kPlacementColumnNames = {
    "order_number", "rank",       "goods_id",    "quality_score", "bid",
    "daily_limit",  "price",      "group_price", "sales",         "group_buyers",
    "shop_goods",   "shop_sales", "shop_name",   "goods_name"};
constexpr std::array<GoodsColumn, 14> kPlacementCells = {
    GoodsColumn::Id,       GoodsColumn::Rank,       GoodsColumn::GoodsId,   GoodsColumn::Quality,
    GoodsColumn::Bid,      GoodsColumn::DailyLimit, GoodsColumn::Price,     GoodsColumn::GroupPrice,
    GoodsColumn::Sales,    GoodsColumn::GroupBuys,  GoodsColumn::ShopGoods, GoodsColumn::ShopSales,
    GoodsColumn::ShopName, GoodsColumn::Name};

// "p.order_number, p.rank, ..." for the table name or alias `table`.
std::string PlacementColumns(std::string_view table) {
    std::string list;
    for (const char* name : kPlacementColumnNames) {
        if (!list.empty()) list += ", ";
        list += table;
        list += '.';
        list += name;
    }
    return list;
}

Placement ReadPlacement(const Statement& statement, int first) {
    Placement placement;
    for (size_t i = 0; i < kPlacementCells.size(); ++i) {
        const GoodsColumn column = kPlacementCells[i];
        const int at = first + static_cast<int>(i);
        placement.row[static_cast<size_t>(column)] =
            ReadCell(statement, at, column == GoodsColumn::DailyLimit);
    }
    placement.order = static_cast<int>(ReadNumber(statement, first).value_or(0));
    placement.rank = static_cast<int>(ReadNumber(statement, first + 1).value_or(0));
    placement.qualityScore = ReadNumber(statement, first + 3);
    placement.bid = ReadNumber(statement, first + 4);
    placement.dailyLimit = ReadNumber(statement, first + 5);
    placement.unlimited = statement.Type(first + 5) == SQLITE_NULL;
    return placement;
}

std::optional<RunKind> KindByName(std::string_view name) {
    if (name == "keyword") return RunKind::Keyword;
    if (name == "batch") return RunKind::Batch;
    if (name == "category") return RunKind::Category;
    return std::nullopt;
}

TimePoint ReadTime(const Statement& statement, int column) {
    return ParseUtc(statement.Text(column)).value_or(TimePoint{});
}

// What the runs table says of the run's first requests as a whole.
std::string RunOutcome(const RunRecord& run) {
    if (run.searches.size() == 1) return run.searches.front().outcome;
    size_t failed = 0;
    for (const SearchRecord& search : run.searches) failed += search.answered ? 0 : 1;
    if (failed == 0) return "answered";
    return std::to_string(failed) + " of " + std::to_string(run.searches.size()) +
           " searches failed";
}

// ---- the file -------------------------------------------------------------------------

// Every missing folder above the file, made readable by its owner only: the history tells how
// a seller bids.
std::string MakeFolders(const fs::path& file) {
    const fs::path folder = file.parent_path();
    if (folder.empty()) return {};
    std::error_code error;
    if (fs::is_directory(folder, error)) return {};
    std::vector<fs::path> missing;
    fs::path at = folder;
    for (; !at.empty() && !fs::exists(at, error); at = at.parent_path()) {
        missing.push_back(at);
        if (at == at.parent_path()) break;
    }
    if (!at.empty() && fs::exists(at, error) && !fs::is_directory(at, error)) {
        return "cannot create the folder " + folder.string() + ": " + at.string() +
               " is not a folder";
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) {
            return "cannot create the folder " + it->string() + ": " + std::strerror(errno);
        }
    }
    return {};
}

// A new history file made readable by its owner alone before SQLite opens it (SQLite would make
// it readable by all, and its log and index take the file's permissions). A link at the path is
// never followed to make a file elsewhere.
std::string MakeFile(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0) {
        struct stat target {};
        if (S_ISLNK(info.st_mode) && stat(path.c_str(), &target) != 0) {
            return path + " is a symbolic link to a file that does not exist; it was left as it is";
        }
        return {};
    }
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Made meanwhile by another process of ours: it is opened as it is.
    if (fd < 0 && errno != EEXIST) {
        return "cannot create " + path + ": " + std::strerror(errno);
    }
    if (fd >= 0) close(fd);
    return {};
}

// "<path>.broken-20260301T080000Z", with a number after it should that name be taken.
fs::path BrokenName(const std::string& path) {
    std::string stamp =
        FormatUtc(std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
    std::erase(stamp, '-');
    std::erase(stamp, ':');
    const std::string base = path + ".broken-" + stamp;
    std::error_code error;
    fs::path name = base;
    for (int n = 2; fs::exists(name, error) || fs::exists(name.string() + "-wal", error); ++n) {
        name = base + "-" + std::to_string(n);
    }
    return name;
}

// The damaged file and its write-ahead log renamed together (the log names itself after its
// database, so the pair can still be opened for rescue); the shared-memory index is rebuilt by
// whoever opens, so it goes.
Result<fs::path> MoveAside(const std::string& path) {
    Result<fs::path> result;
    const fs::path broken = BrokenName(path);
    std::error_code error;
    fs::rename(path, broken, error);
    if (error) {
        result.error = "cannot move " + path + " aside: " + error.message();
        return result;
    }
    if (fs::exists(path + "-wal", error))
        fs::rename(path + "-wal", broken.string() + "-wal", error);
    fs::remove(path + "-shm", error);
    result.value = broken;
    return result;
}

struct Connection {
    sqlite3* db = nullptr;
    std::string error;
    bool damaged = false;
    std::string damage;  // what was found wrong, when damaged
    bool empty = false;  // reading: the file holds no history yet
};

int ReadVersion(sqlite3* db) {
    Statement version(db, "PRAGMA user_version");
    version.Step();
    return static_cast<int>(version.Int(0));
}

// The application id in the file's own header (bytes 68 to 71, big-endian), read without
// SQLite: whether a file that SQLite cannot read was ours decides whether it may be moved aside.
bool HeaderSaysOurs(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    unsigned char header[72] = {};
    const size_t read = std::fread(header, 1, sizeof header, file);
    std::fclose(file);
    if (read != sizeof header || std::memcmp(header, "SQLite format 3", 16) != 0) return false;
    const uint32_t id = (uint32_t{header[68]} << 24) | (uint32_t{header[69]} << 16) |
                        (uint32_t{header[70]} << 8) | uint32_t{header[71]};
    return id == static_cast<uint32_t>(kApplicationId);
}

enum class Owner {
    Empty,    // no table, no id: a file just made (by us, or by another process of ours)
    Ours,     // our id
    Earlier,  // no id, a version, exactly our tables: a file of the version before the id
    Foreign,  // anything else
};

// The first read of a file: one that is no database fails here.
Owner ReadOwner(sqlite3* db, int version) {
    Statement id(db, "PRAGMA application_id");
    id.Step();
    if (id.Int(0) == kApplicationId) return Owner::Ours;
    if (id.Int(0) != 0) return Owner::Foreign;
    Statement objects(db, "SELECT type, name FROM sqlite_master");
    std::set<std::string> tables;
    int count = 0;
    while (objects.Step()) {
        ++count;
        if (objects.Text(0) == "table" && !objects.Text(1).starts_with("sqlite_")) {
            tables.insert(objects.Text(1));
        }
    }
    if (count == 0 && version == 0) return Owner::Empty;
    const std::set<std::string> ours(kSchemaTables.begin(), kSchemaTables.end());
    return version > 0 && tables == ours ? Owner::Earlier : Owner::Foreign;
}

std::string NotOurs(const std::string& path, const std::string& why) {
    return path + " is not a Vantrel history (" + why + "); it was left as it is";
}

// The steps a file still lacks, each in the same transaction as its new version number. The
// version is read again inside the transaction: another process may have just done it.
void BringUpToDate(sqlite3* db) {
    if (ReadVersion(db) == SchemaStepCount()) return;
    Exec(db, "BEGIN IMMEDIATE");
    try {
        const int from = ReadVersion(db);
        if (from == 0) {
            Exec(db, ("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str());
        }
        for (int version = from + 1; version <= SchemaStepCount(); ++version) {
            Exec(db, SchemaStep(version));
            Exec(db, ("PRAGMA user_version = " + std::to_string(version)).c_str());
        }
        Exec(db, "COMMIT");
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

history::TimePoint Now() {
    return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

// Whether the last whole check is `interval` or longer ago (or never was, or is in the future
// of a clock put back).
bool CheckDue(sqlite3* db, std::chrono::seconds interval) {
    if (interval.count() <= 0) return true;
    Statement last(db, "SELECT value FROM upkeep WHERE name = 'checked'");
    if (!last.Step()) return true;
    const std::optional<TimePoint> at = ParseUtc(last.Text(0));
    const TimePoint now = Now();
    return !at || *at > now || now - *at >= interval;
}

void NoteChecked(sqlite3* db) {
    try {
        Statement note(db, "INSERT OR REPLACE INTO upkeep (name, value) VALUES ('checked', ?1)");
        note.BindText(1, FormatUtc(Now()));
        note.Step();
    } catch (const SqlFailure& failure) {
        // Not noted (another process is writing): the next opening checks again.
        if (IsDamage(failure.code)) throw;
    }
}

// The check reads the whole file: a damaged page anywhere is found then, while the file can
// still be moved aside, rather than in the middle of recording a run.
std::string CheckIntegrity(sqlite3* db) {
    Statement check(db, "PRAGMA quick_check");
    std::string problems;
    while (check.Step()) {
        const std::string line = check.Text(0);
        if (line == "ok") continue;
        if (problems.empty()) problems = line;
    }
    return problems;
}

Connection Connect(const std::string& path, bool create, std::chrono::seconds checkInterval) {
    Connection connection;
    sqlite3* db = nullptr;
    // Reading opens read-only: nothing of the file is changed, and no file is made.
    const int flags = create ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
    const int code = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    // Damage may be mended by moving the file aside only when the file is known to be ours.
    bool ours = false;
    const auto damaged = [&](int failure) {
        return create && IsDamage(failure) && (ours || HeaderSaysOurs(path));
    };
    if (code != SQLITE_OK) {
        connection.error = std::string("cannot open ") + path + ": " +
                           (db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code));
        connection.damaged = damaged(code);
        connection.damage = sqlite3_errstr(code);
        sqlite3_close_v2(db);
        return connection;
    }
    try {
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        Exec(db, "PRAGMA foreign_keys = ON");
        int version = 0;
        Owner owner = Owner::Foreign;
        try {
            version = ReadVersion(db);
            owner = ReadOwner(db, version);
        } catch (const SqlFailure& failure) {
            if ((failure.code & 0xFF) == SQLITE_NOTADB) {
                connection.error = NotOurs(path, "it is not an SQLite database");
                sqlite3_close_v2(db);
                return connection;
            }
            throw;
        }
        if (owner == Owner::Foreign) {
            connection.error = NotOurs(path, "it holds tables of another program");
            sqlite3_close_v2(db);
            return connection;
        }
        ours = owner != Owner::Empty;
        if (version > SchemaStepCount()) {
            connection.error = path + " was written by a newer version of Vantrel (layout " +
                               std::to_string(version) + "; this version knows up to " +
                               std::to_string(SchemaStepCount()) + ")";
            sqlite3_close_v2(db);
            return connection;
        }
        if (!create) {
            // Nothing recorded yet: no history to read.
            connection.empty = owner == Owner::Empty;
            if (connection.empty) {
                sqlite3_close_v2(db);
            } else {
                connection.db = db;
            }
            return connection;
        }
        if (owner == Owner::Earlier) {
            Exec(db, ("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str());
        }
        Exec(db, "PRAGMA journal_mode = WAL");
        // With the log, a commit need not wait for the disk: the file stays whole whatever
        // happens, and only a crash of the machine itself may undo the latest runs. Each
        // checkpoint, and closing the file at the end of every command, still writes all through.
        Exec(db, "PRAGMA synchronous = NORMAL");
        // A batch's pages stay in memory while it is recorded, instead of being read again.
        Exec(db, "PRAGMA cache_size = -16000");
        if (version > 0 && CheckDue(db, checkInterval)) {
            const std::string problems = CheckIntegrity(db);
            if (!problems.empty()) {
                connection.error = path + " fails its check (" + problems + ")";
                connection.damaged = true;
                connection.damage = problems;
                sqlite3_close_v2(db);
                return connection;
            }
            NoteChecked(db);
        }
        BringUpToDate(db);
    } catch (const SqlFailure& failure) {
        connection.error = "cannot open " + path + ": " + failure.message;
        connection.damaged = damaged(failure.code);
        connection.damage = failure.message;
        sqlite3_close_v2(db);
        return connection;
    }
    connection.db = db;
    return connection;
}

std::string MovedAside(const std::string& path, const std::string& damage, const fs::path& broken) {
    return path + " is damaged (" + damage + "); it was moved aside as " + broken.string() +
           " and a new history was started";
}

std::string CannotRecord(const std::string& path, const std::string& why) {
    return "cannot record the run in " + path + ": " + why;
}

}  // namespace

const char* RunKindName(RunKind kind) {
    switch (kind) {
        case RunKind::Keyword:
            return "keyword";
        case RunKind::Batch:
            return "batch";
        case RunKind::Category:
            return "category";
    }
    return "";
}

int CurrentSchemaVersion() { return SchemaStepCount(); }

HistoryStore::HistoryStore(std::string path, sqlite3* db) : path_(std::move(path)), db_(db) {}

HistoryStore::~HistoryStore() { sqlite3_close_v2(db_); }

OpenResult HistoryStore::Open(const std::string& path, OpenOptions options) {
    OpenResult result;
    try {
        if (path.empty()) {
            result.error = "no history file: there is no home folder to keep it in";
            return result;
        }
        std::error_code error;
        if (!options.create && !fs::exists(path, error)) {
            result.missing = true;
            result.error = "there is no history in " + path;
            return result;
        }
        if (options.create) {
            if (std::string folders = MakeFolders(path); !folders.empty()) {
                result.error = std::move(folders);
                return result;
            }
            if (std::string made = MakeFile(path); !made.empty()) {
                result.error = std::move(made);
                return result;
            }
        }
        Connection connection = Connect(path, options.create, options.checkInterval);
        if (connection.empty) {
            result.missing = true;
            result.error = "there is no history in " + path;
            return result;
        }
        if (connection.damaged) {
            const Result<fs::path> moved = MoveAside(path);
            if (!moved.Ok()) {
                result.error = connection.error + "; " + moved.error;
                return result;
            }
            result.notice = MovedAside(path, connection.damage, moved.value);
            MakeFile(path);
            connection = Connect(path, true, options.checkInterval);
        }
        if (connection.db == nullptr) {
            result.error = connection.error;
            return result;
        }
        result.store.reset(new HistoryStore(path, connection.db));
    } catch (const std::exception& exception) {
        result.store.reset();
        result.error = path + ": " + exception.what();
    }
    return result;
}

Result<int64_t> HistoryStore::RecordOnce(const RunRecord& run) {
    Result<int64_t> result;
    Exec(db_, "BEGIN IMMEDIATE");
    try {
        Statement insertRun(db_,
                            "INSERT INTO runs (started_at, kind, query, category_name, outcome, "
                            "failed_page_count) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        insertRun.BindText(1, FormatUtc(run.startedAt));
        insertRun.BindText(2, RunKindName(run.kind));
        insertRun.BindText(3, ToUtf8(run.query));
        if (run.categoryName.empty()) {
            insertRun.BindNull(4);
        } else {
            insertRun.BindText(4, ToUtf8(run.categoryName));
        }
        insertRun.BindText(5, RunOutcome(run));
        insertRun.BindInt(6, static_cast<int64_t>(run.failedPages.size()));
        insertRun.Step();
        const int64_t runId = sqlite3_last_insert_rowid(db_);

        Statement insertSearch(
            db_,
            "INSERT INTO searches (run_id, position, keyword, answered, outcome) "
            "VALUES (?1, ?2, ?3, ?4, ?5)");
        Statement insertPlacement(
            db_,
            "INSERT INTO placements (run_id, search, keyword, order_number, rank, goods_id, "
            "quality_score, bid, daily_limit, price, group_price, sales, group_buyers, "
            "shop_goods, shop_sales, shop_name, goods_name) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
            "?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17)");
        Statement insertTerm(db_,
                             "INSERT OR IGNORE INTO goods_terms (goods_id, kind, term, first_run) "
                             "VALUES (?1, ?2, ?3, ?4)");
        const bool category = run.kind == RunKind::Category;
        const std::string categoryId = ToUtf8(run.query);
        int position = 0;
        for (const SearchRecord& search : run.searches) {
            ++position;
            const std::string keyword = ToUtf8(search.keyword);
            insertSearch.BindInt(1, runId);
            insertSearch.BindInt(2, position);
            if (category) {
                insertSearch.BindNull(3);
            } else {
                insertSearch.BindText(3, keyword);
            }
            insertSearch.BindInt(4, search.answered ? 1 : 0);
            insertSearch.BindText(5, search.outcome);
            insertSearch.Step();
            insertSearch.Reset();

            std::set<std::string> goodsIds;
            for (const PromotedGoodsRow& row : search.rows) {
                goodsIds.insert(ToUtf8(Cell(row, GoodsColumn::GoodsId)));
                insertPlacement.BindInt(1, runId);
                insertPlacement.BindInt(2, position);
                if (category) {
                    insertPlacement.BindNull(3);
                } else {
                    insertPlacement.BindText(3, keyword);
                }
                for (size_t i = 0; i < kPlacementCells.size(); ++i) {
                    const GoodsColumn column = kPlacementCells[i];
                    const int index = 4 + static_cast<int>(i);
                    // Identifiers and names stay text, whatever they look like.
                    if (column == GoodsColumn::GoodsId || column == GoodsColumn::ShopName ||
                        column == GoodsColumn::Name) {
                        insertPlacement.BindText(index, ToUtf8(Cell(row, column)));
                    } else {
                        BindCell(insertPlacement, index, Cell(row, column),
                                 column == GoodsColumn::DailyLimit);
                    }
                }
                insertPlacement.Step();
                insertPlacement.Reset();
            }
            for (const std::string& goodsId : goodsIds) {
                insertTerm.BindText(1, goodsId);
                insertTerm.BindText(2, category ? "category" : "keyword");
                insertTerm.BindText(3, category ? categoryId : keyword);
                insertTerm.BindInt(4, runId);
                insertTerm.Step();
                insertTerm.Reset();
            }
        }

        Statement insertFailure(db_,
                                "INSERT INTO failed_pages (run_id, keyword, order_number, "
                                "goods_id, reason) VALUES (?1, ?2, ?3, ?4, ?5)");
        for (const FailedPageRecord& page : run.failedPages) {
            insertFailure.BindInt(1, runId);
            if (page.keyword.empty()) {
                insertFailure.BindNull(2);
            } else {
                insertFailure.BindText(2, ToUtf8(page.keyword));
            }
            insertFailure.BindInt(3, page.k);
            insertFailure.BindText(4, ToUtf8(page.goodsId));
            insertFailure.BindText(5, page.reason);
            insertFailure.Step();
            insertFailure.Reset();
        }
        Exec(db_, "COMMIT");
        result.value = runId;
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    return result;
}

Result<int64_t> HistoryStore::Record(const RunRecord& run) {
    Result<int64_t> result;
    try {
        try {
            return RecordOnce(run);
        } catch (const SqlFailure& failure) {
            if (!IsDamage(failure.code)) {
                result.error = CannotRecord(path_, failure.message);
                return result;
            }
            // Found damaged only now: the run goes into a new file, as on opening.
            sqlite3_close_v2(db_);
            db_ = nullptr;
            const Result<fs::path> moved = MoveAside(path_);
            if (!moved.Ok()) {
                result.error = CannotRecord(path_, failure.message) + "; " + moved.error;
                return result;
            }
            result.notice = MovedAside(path_, failure.message, moved.value);
            MakeFile(path_);
            Connection connection = Connect(path_, true, std::chrono::seconds(0));
            if (connection.db == nullptr) {
                result.error = connection.error;
                return result;
            }
            db_ = connection.db;
            result.value = RecordOnce(run).value;
        }
    } catch (const SqlFailure& failure) {
        result.error = CannotRecord(path_, failure.message);
    } catch (const std::exception& exception) {
        result.error = CannotRecord(path_, exception.what());
    }
    return result;
}

namespace {

// Guards the reading calls: a closed store (its file could not be started again) and every
// failure come back as a message.
template <typename T, typename Read>
Result<T> Reading(sqlite3* db, const std::string& path, Read read) {
    Result<T> result;
    if (db == nullptr) {
        result.error = "cannot read " + path + ": the history is closed";
        return result;
    }
    try {
        result.value = read();
    } catch (const SqlFailure& failure) {
        result.error = "cannot read " + path + ": " + failure.message;
    } catch (const std::exception& exception) {
        result.error = "cannot read " + path + ": " + exception.what();
    }
    return result;
}

std::vector<Placement> SearchPlacements(sqlite3* db, int64_t runId, int position) {
    const std::string sql = "SELECT " + PlacementColumns("placements") +
                            " FROM placements WHERE run_id = ?1 AND search = ?2 ORDER BY rowid";
    Statement select(db, sql.c_str());
    select.BindInt(1, runId);
    select.BindInt(2, position);
    std::vector<Placement> placements;
    while (select.Step()) placements.push_back(ReadPlacement(select, 0));
    return placements;
}

}  // namespace

Result<RunRecord> HistoryStore::ReadRun(int64_t runId) {
    return Reading<RunRecord>(db_, path_, [&] {
        RunRecord run;
        Statement selectRun(
            db_, "SELECT started_at, kind, query, category_name FROM runs WHERE id = ?1");
        selectRun.BindInt(1, runId);
        if (!selectRun.Step()) {
            throw SqlFailure{SQLITE_NOTFOUND, "there is no run " + std::to_string(runId)};
        }
        run.startedAt = ReadTime(selectRun, 0);
        run.kind = KindByName(selectRun.Text(1)).value_or(RunKind::Keyword);
        run.query = FromUtf8(selectRun.Text(2));
        run.categoryName = FromUtf8(selectRun.Text(3));

        Statement selectSearches(db_,
                                 "SELECT position, keyword, answered, outcome FROM searches "
                                 "WHERE run_id = ?1 ORDER BY position");
        selectSearches.BindInt(1, runId);
        while (selectSearches.Step()) {
            SearchRecord search;
            std::optional<std::string> keyword;
            if (selectSearches.Type(1) != SQLITE_NULL) keyword = selectSearches.Text(1);
            search.keyword = FromUtf8(keyword.value_or(""));
            search.answered = selectSearches.Int(2) != 0;
            search.outcome = selectSearches.Text(3);
            for (Placement& placement :
                 SearchPlacements(db_, runId, static_cast<int>(selectSearches.Int(0)))) {
                search.rows.push_back(std::move(placement.row));
            }
            run.searches.push_back(std::move(search));
        }

        Statement selectFailures(db_,
                                 "SELECT keyword, order_number, goods_id, reason FROM failed_pages "
                                 "WHERE run_id = ?1 ORDER BY rowid");
        selectFailures.BindInt(1, runId);
        while (selectFailures.Step()) {
            run.failedPages.push_back({.keyword = FromUtf8(selectFailures.Text(0)),
                                       .k = static_cast<int>(selectFailures.Int(1)),
                                       .goodsId = FromUtf8(selectFailures.Text(2)),
                                       .reason = selectFailures.Text(3)});
        }
        return run;
    });
}

Result<std::vector<GoodsSighting>> HistoryStore::GoodsHistory(const GbkText& goodsId,
                                                              const HistoryFilter& filter) {
    return Reading<std::vector<GoodsSighting>>(db_, path_, [&] {
        // The searches in question: of one keyword, or of every keyword and category the goods
        // was ever placed under. Each is joined with the goods' placement in it, if any.
        std::string scope;
        if (filter.keyword) {
            scope = "s.keyword = ?4";
        } else {
            scope =
                "(s.keyword IN (SELECT term FROM goods_terms WHERE goods_id = ?1 AND kind = "
                "'keyword') OR (s.keyword IS NULL AND r.query IN (SELECT term FROM goods_terms "
                "WHERE goods_id = ?1 AND kind = 'category')))";
        }
        const std::string sql =
            "SELECT r.id, r.started_at, r.kind, s.keyword, r.query, s.position, p.goods_id, " +
            PlacementColumns("p") +
            " FROM searches s JOIN runs r ON r.id = s.run_id "
            "LEFT JOIN placements p ON p.run_id = s.run_id AND p.search = s.position AND "
            "p.goods_id = ?1 "
            "WHERE s.answered = 1 AND r.started_at >= ?2 AND r.started_at < ?3 AND " +
            scope + " ORDER BY r.started_at, r.id, s.position, p.rowid";
        Statement select(db_, sql.c_str());
        select.BindText(1, ToUtf8(goodsId));
        select.BindText(2, filter.since ? FormatUtc(*filter.since) : std::string());
        // Every time text starts with a digit, and "~" sorts after all of them.
        select.BindText(3, filter.until ? FormatUtc(*filter.until) : std::string("~"));
        if (filter.keyword) select.BindText(4, ToUtf8(*filter.keyword));

        std::vector<GoodsSighting> sightings;
        int64_t lastRun = -1;
        int64_t lastPosition = -1;
        while (select.Step()) {
            const int64_t runId = select.Int(0);
            const int64_t position = select.Int(5);
            // A goods placed twice in one answer: its first place counts.
            if (runId == lastRun && position == lastPosition) continue;
            lastRun = runId;
            lastPosition = position;
            GoodsSighting sighting;
            sighting.runId = runId;
            sighting.startedAt = ReadTime(select, 1);
            sighting.kind = KindByName(select.Text(2)).value_or(RunKind::Keyword);
            if (select.Type(3) != SQLITE_NULL) {
                sighting.keyword = FromUtf8(select.Text(3));
            } else {
                sighting.categoryId = FromUtf8(select.Text(4));
            }
            if (select.Type(6) != SQLITE_NULL) sighting.placement = ReadPlacement(select, 7);
            sightings.push_back(std::move(sighting));
        }
        return sightings;
    });
}

Result<std::vector<GbkText>> HistoryStore::GoodsIds() {
    return Reading<std::vector<GbkText>>(db_, path_, [&] {
        Statement select(db_, "SELECT DISTINCT goods_id FROM goods_terms ORDER BY goods_id");
        std::vector<GbkText> ids;
        while (select.Step()) ids.push_back(FromUtf8(select.Text(0)));
        return ids;
    });
}

Result<std::vector<GbkText>> HistoryStore::KeywordsOfGoods(const GbkText& goodsId) {
    return Reading<std::vector<GbkText>>(db_, path_, [&] {
        Statement select(db_,
                         "SELECT term FROM goods_terms WHERE goods_id = ?1 AND kind = 'keyword' "
                         "ORDER BY term");
        select.BindText(1, ToUtf8(goodsId));
        std::vector<GbkText> keywords;
        while (select.Step()) keywords.push_back(FromUtf8(select.Text(0)));
        return keywords;
    });
}

Result<std::optional<KeywordSnapshot>> HistoryStore::LastSearch(const GbkText& keyword) {
    return Reading<std::optional<KeywordSnapshot>>(
        db_, path_, [&]() -> std::optional<KeywordSnapshot> {
            const std::string text = ToUtf8(keyword);
            Statement select(db_,
                             "SELECT s.run_id, s.position, r.started_at FROM searches s JOIN runs "
                             "r ON r.id = s.run_id WHERE s.keyword = ?1 AND s.answered = 1 "
                             "ORDER BY r.started_at DESC, r.id DESC LIMIT 1");
            select.BindText(1, text);
            if (!select.Step()) return std::nullopt;
            KeywordSnapshot snapshot;
            snapshot.runId = select.Int(0);
            snapshot.startedAt = ReadTime(select, 2);
            snapshot.placements =
                SearchPlacements(db_, snapshot.runId, static_cast<int>(select.Int(1)));
            return snapshot;
        });
}

Result<std::optional<int64_t>> HistoryStore::LatestRun(RunKind kind) {
    return Reading<std::optional<int64_t>>(db_, path_, [&]() -> std::optional<int64_t> {
        Statement select(db_,
                         "SELECT id FROM runs WHERE kind = ?1 "
                         "ORDER BY started_at DESC, id DESC LIMIT 1");
        select.BindText(1, RunKindName(kind));
        if (!select.Step()) return std::nullopt;
        return select.Int(0);
    });
}

}  // namespace vantrel::history
