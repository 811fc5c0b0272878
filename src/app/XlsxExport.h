#pragma once
// The table export as an XLSX workbook: the list's goods rows (a batch with a keyword column
// instead of its header rows) and, for a batch, the keyword overview as a second sheet.

#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "export/Xlsx.h"
#include "market/Bids.h"

namespace vantrel {

class ResultView;
struct ExportTable;

// The rows as they are when the export starts.
struct WorkbookRows {
    std::vector<KeywordGoods> keywords;
    bool batch = false;
    std::vector<KeywordOverview> overview;
};

// ownGoodsId: the locate id, for the overview's best rank and score.
WorkbookRows WorkbookSnapshot(const ResultView* list, const GbkText& ownGoodsId,
                              std::optional<Decimal> typedQuality);

// The path names a workbook (.xlsx, any letter case).
bool IsWorkbookPath(const QString& path);

// The workbook's bytes (the writer takes only a file: a temporary one); an empty text, or why
// there are none.
QString WorkbookBytes(const WorkbookRows& rows, std::string& bytes);
// Any other table as a workbook of one sheet of text cells.
QString TableWorkbookBytes(const ExportTable& table, std::string& bytes);

}  // namespace vantrel
