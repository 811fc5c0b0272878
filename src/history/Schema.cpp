/*
 * Holds the SQL that builds the history tables and hands it out by version number. A caller goes
 * from the file's current version plus one up to SchemaStepCount, running the text of each
 * SchemaStep in turn. The SQL neither opens a transaction nor sets user_version, so both are left
 * to the caller. A step holds several statements, so it needs a call that runs them all, such as
 * sqlite3_exec; a single prepare compiles just the first. Its CREATE statements have no IF NOT
 * EXISTS, so running a step twice on one file fails.
 */
#include "history/Schema.h"

#include <array>
#include <cstddef>

namespace vantrel::history {
namespace {

// Cell columns without a declared type keep what they are given: numbers as numbers and any
// other text as text, never converted (a declared REAL would turn "9.90" into 9.9).
constexpr const char* kStep1 = R"sql(
CREATE TABLE runs (
    id INTEGER PRIMARY KEY,
    started_at TEXT NOT NULL,             -- UTC, 2026-03-01T08:00:00Z
    kind TEXT NOT NULL CHECK (kind IN ('keyword', 'batch', 'category')),
    query TEXT NOT NULL,                  -- the keyword, the category id; '' for a batch
    category_name TEXT,
    outcome TEXT NOT NULL,                -- how the first requests ended
    failed_page_count INTEGER NOT NULL
);
CREATE INDEX runs_by_time ON runs (started_at);

-- One row per first request of a run: the keyword of each search, or the category request.
CREATE TABLE searches (
    run_id INTEGER NOT NULL REFERENCES runs (id),
    position INTEGER NOT NULL,            -- from 1, in the order searched
    keyword TEXT,                         -- NULL in a category run
    answered INTEGER NOT NULL,
    outcome TEXT NOT NULL,
    PRIMARY KEY (run_id, position)
) WITHOUT ROWID;
CREATE INDEX searches_by_keyword ON searches (keyword, run_id);

-- The rows of each search, in answer order (rowid order). Found through their search: the
-- searches of one keyword (searches_by_keyword) or of one run. An index of the placements by
-- keyword or by goods id would take a scattered page for every keyword or goods of a run;
-- placements_by_search only ever grows at its end, as the table does.
CREATE TABLE placements (
    run_id INTEGER NOT NULL REFERENCES runs (id),
    search INTEGER NOT NULL,              -- searches.position
    keyword TEXT,                         -- NULL in a category run
    order_number,
    rank,
    goods_id TEXT NOT NULL,
    quality_score,
    bid,
    daily_limit,                          -- NULL: no limit
    price,
    group_price,
    sales,
    group_buyers,
    shop_goods,
    shop_sales,
    shop_name TEXT,
    goods_name TEXT
);
CREATE INDEX placements_by_search ON placements (run_id, search);

-- The way from a goods id to its searches: every keyword and category it was ever placed
-- under. It grows only with new pairs, not with every run.
CREATE TABLE goods_terms (
    goods_id TEXT NOT NULL,
    kind TEXT NOT NULL CHECK (kind IN ('keyword', 'category')),
    term TEXT NOT NULL,                   -- the keyword, or the category id
    first_run INTEGER NOT NULL REFERENCES runs (id),
    PRIMARY KEY (goods_id, kind, term)
) WITHOUT ROWID;

-- Facts about the file itself: "checked", when its check last read it whole.
CREATE TABLE upkeep (
    name TEXT PRIMARY KEY,
    value TEXT NOT NULL
) WITHOUT ROWID;

CREATE TABLE failed_pages (
    run_id INTEGER NOT NULL REFERENCES runs (id),
    keyword TEXT,
    order_number INTEGER NOT NULL,
    goods_id TEXT NOT NULL,
    reason TEXT NOT NULL
);
CREATE INDEX failed_pages_by_run ON failed_pages (run_id);
)sql";

// The order is the version order: step v sits at index v - 1. A new step goes at the end with the
// array size raised, and a table it adds must also be listed in kSchemaTables.
constexpr std::array<const char*, 1> kSteps = {kStep1};

}  // namespace

// Derived from the array, so the target version rises by itself when a step is appended.
int SchemaStepCount() { return static_cast<int>(kSteps.size()); }

const char* SchemaStep(int version) {
    // Version 0 is the empty file and has no step of its own. With one step, 1 passes while 0 and
    // 2 give nullptr.
    if (version < 1 || version > SchemaStepCount()) return nullptr;
    // Version 1 reads index 0. The range check above keeps the subtraction from going negative
    // before the cast to an unsigned type. The text is a static literal, so the pointer stays
    // valid and is not to be freed.
    return kSteps[static_cast<std::size_t>(version - 1)];
}

}  // namespace vantrel::history
