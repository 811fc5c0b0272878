#include "app/XlsxExport.h"

#include <QFile>
#include <QTemporaryDir>

#include "app/BidPanel.h"
#include "app/ResultView.h"

namespace vantrel {

WorkbookRows WorkbookSnapshot(const ResultView* list, const GbkText& ownGoodsId,
                              std::optional<Decimal> typedQuality) {
    WorkbookRows book;
    std::vector<KeywordRows> groups = KeywordGroups(*list->Model());
    // A batch has its keywords in groups; a single search is one group without a name.
    book.batch = !groups.empty() && !(groups.size() == 1 && groups[0].keyword.empty());
    for (KeywordRows& group : groups) {
        if (book.batch) book.overview.push_back(OverviewOf(group, ownGoodsId, typedQuality));
        book.keywords.push_back({std::move(group.keyword), std::move(group.rows)});
    }
    return book;
}

bool IsWorkbookPath(const QString& path) { return path.endsWith(".xlsx", Qt::CaseInsensitive); }

QString WorkbookBytes(const WorkbookRows& rows, std::string& bytes) {
    const QTemporaryDir folder;
    if (!folder.isValid()) return QString::fromUtf8("无法创建临时文件夹");
    const QString path = folder.filePath("export.xlsx");
    const std::string problem =
        WriteGoodsWorkbook(path.toStdString(), rows.keywords, rows.batch, rows.overview);
    if (!problem.empty()) return QString::fromStdString(problem);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return file.errorString();
    const QByteArray read = file.readAll();
    bytes.assign(read.constData(), static_cast<size_t>(read.size()));
    return {};
}

}  // namespace vantrel
