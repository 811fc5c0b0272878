#pragma once
// The seller's decisions on the command line: what each position of a keyword costs (`bids`),
// a batch's keywords side by side (`batch --overview`, `history --overview RUN`) and
// spreadsheet output (`--format xlsx --output FILE`). The options themselves are entries of the
// command line's table; Commands.cpp calls in here for the rows.

#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/RowOutput.h"
#include "export/Xlsx.h"
#include "market/Bids.h"

namespace vantrel::cli {

// ---- options ----------------------------------------------------------------------------------

// The seller's typed quality score (--quality), when given.
std::optional<Decimal> TypedQuality(const Invocation& invocation);

// ---- rows -------------------------------------------------------------------------------------

// Chinese titles; ASCII keys in JSON.
std::vector<std::string> BidTitles(OutputFormat format);
std::vector<JsonColumn> BidColumns();
void WriteBids(RowSink& sink, const BidEstimates& estimates);

std::vector<std::string> OverviewTitles(OutputFormat format);
std::vector<JsonColumn> OverviewColumns();
void WriteOverview(RowSink& sink, std::span<const KeywordOverview> overview);

// The figures of each keyword; the seller's goods is ownGoodsId (may be empty).
std::vector<KeywordOverview> Overviews(std::span<const KeywordRows> keywords,
                                       const GbkText& ownGoodsId,
                                       std::optional<Decimal> typedQuality);

// ---- XLSX -------------------------------------------------------------------------------------

// Rows as one sheet of an XLSX workbook, written to `out` whole at Finish (the workbook is built
// in a temporary file: the writer takes only a file name). `problems` (may be null) hears why a
// workbook could not be written.
std::unique_ptr<RowSink> MakeXlsxSink(std::vector<SheetColumn> columns, std::string_view sheet,
                                      std::FILE* out, std::FILE* problems = stderr);
// The sheet columns of plain rows: numeric where the JSON kind is a number or a limit.
std::vector<SheetColumn> SheetColumnsOf(const std::vector<std::string>& titles,
                                        const std::vector<JsonColumn>& kinds);
// A workbook of this run could not be written (its reason is on stderr).
bool XlsxOutputFailed();
// Starts a further sheet of an XLSX sink, where the rows that follow go; false for other sinks.
bool AddXlsxSheet(RowSink& sink, std::string_view name, std::vector<SheetColumn> columns);

}  // namespace vantrel::cli
