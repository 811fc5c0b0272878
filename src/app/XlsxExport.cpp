/*
 * Turns what a result list or another table shows into the bytes of an .xlsx workbook.
 * WorkbookSnapshot copies a list's rows into keyword groups, which WorkbookBytes later writes;
 * TableWorkbookBytes writes a plain table directly. Both pass their writing step to
 * WrittenWorkbook, which handles the temporary file and hands problems back as text.
 */
#include "app/XlsxExport.h"

#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "app/BidPanel.h"
#include "app/ResultView.h"
#include "app/TableExport.h"

namespace vantrel {

WorkbookRows WorkbookSnapshot(const ResultView* list, const GbkText& ownGoodsId,
                              std::optional<Decimal> typedQuality) {
    WorkbookRows book;
    // The list and its model are dereferenced unchecked, so both must exist.
    std::vector<KeywordRows> groups = KeywordGroups(*list->Model());
    // A batch has its keywords in groups; a single search is one group without a name.
    book.batch = !groups.empty() && !(groups.size() == 1 && groups[0].keyword.empty());
    for (KeywordRows& group : groups) {
        // The overview has to be taken first: the next statement moves the keyword and rows out of
        // the group.
        if (book.batch) book.overview.push_back(OverviewOf(group, ownGoodsId, typedQuality));
        book.keywords.push_back({std::move(group.keyword), std::move(group.rows)});
    }
    return book;
}

bool IsWorkbookPath(const QString& path) { return path.endsWith(".xlsx", Qt::CaseInsensitive); }

namespace {

// The writer takes only a file: the workbook goes to a temporary one, then into `bytes`.
QString WrittenWorkbook(const std::function<std::string(const std::string&)>& write,
                        std::string& bytes) {
    // The folder is deleted with its contents when this object goes out of scope, so the file must
    // be read back before returning.
    const QTemporaryDir folder;
    if (!folder.isValid()) return QString::fromUtf8("无法创建临时文件夹");
    const QString path = folder.filePath("export.xlsx");
    const std::string problem = write(path.toStdString());
    // A problem text ends the export here, with `bytes` left as the caller passed it.
    if (!problem.empty()) return QString::fromStdString(problem);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return file.errorString();
    const QByteArray read = file.readAll();
    bytes.assign(read.constData(), static_cast<size_t>(read.size()));
    return {};
}

}  // namespace

QString WorkbookBytes(const WorkbookRows& rows, std::string& bytes) {
    return WrittenWorkbook(
        [&rows](const std::string& path) {
            return WriteGoodsWorkbook(path, rows.keywords, rows.batch, rows.overview);
        },
        bytes);
}

QString TableWorkbookBytes(const ExportTable& table, std::string& bytes) {
    return WrittenWorkbook(
        [&table](const std::string& path) {
            XlsxWriter writer(path);
            std::vector<SheetColumn> columns;
            for (const std::string& title : table.titles) columns.push_back({title, false});
            writer.AddSheet(table.name.toStdString(), std::move(columns));
            for (const std::vector<std::string>& row : table.rows) writer.WriteRow(row);
            // Close comes after the last row, and its text becomes the result.
            return writer.Close();
        },
        bytes);
}

}  // namespace vantrel
