#include "app/TableExport.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QSaveFile>
#include <vector>

#include "app/BidPanel.h"
#include "app/Controls.h"
#include "app/FileChoice.h"
#include "app/Handlers.h"
#include "app/MainWindow.h"
#include "app/MessageBox.h"
#include "app/ResultView.h"
#include "app/XlsxExport.h"
#include "text/CodePage.h"
#include "text/Csv.h"

namespace vantrel {
namespace {

ExportPathChooser& Chooser() {
    static ExportPathChooser chooser;
    return chooser;
}

// Asks where to save and hands the path to `save`; nothing when the user cancels. The dialog
// starts in the folder of the last export (the home folder the first time).
void AskForPath(MainWindow& window, const QString& name, std::function<void(const QString&)> save) {
    if (Chooser()) {
        const QString path = Chooser()();
        if (!path.isEmpty()) save(path);
        return;
    }
    const QString folder =
        window.ExportFolder().isEmpty() ? QDir::homePath() : window.ExportFolder();
    ChooseFile(&window, QString::fromUtf8("导出表格"),
               QDir(folder).filePath(name + QStringLiteral(".csv")), ExportFilter(), FileUse::Save,
               std::move(save));
}

// Why a save failed, in the window's language, with the system's own words after it.
QString SaveFailure(const QSaveFile& file) {
    QString what;
    switch (file.error()) {
        case QFileDevice::OpenError:
            what = QString::fromUtf8("无法创建文件（文件夹不存在或没有写入权限）");
            break;
        case QFileDevice::WriteError:
        case QFileDevice::ResourceError:
            what = QString::fromUtf8("写入失败（磁盘可能已满）");
            break;
        case QFileDevice::PermissionsError:
            what = QString::fromUtf8("没有权限");
            break;
        case QFileDevice::RenameError:
        case QFileDevice::CopyError:
        case QFileDevice::RemoveError:
            what = QString::fromUtf8("无法替换原有文件");
            break;
        default:
            what = QString::fromUtf8("保存失败");
            break;
    }
    const QString detail = file.errorString();
    return detail.isEmpty() ? what : what + QString::fromUtf8("：") + detail;
}

}  // namespace

ExportTable ResultTableOf(const ResultView* list, QString name) {
    ExportTable table{.name = std::move(name),
                      .titles = {kGoodsColumnTitles.begin(), kGoodsColumnTitles.end()},
                      .rows = {},
                      .list = list};
    const ResultModel* model = list->Model();
    // In the order shown, each keyword's header row before its goods.
    for (const QModelIndex& index : model->RowsInOrder()) {
        const PromotedGoodsRow& row = *model->RowAt(index);
        std::vector<std::string>& cells = table.rows.emplace_back();
        for (const GbkText& cell : row) cells.push_back(GbkToUtf8(cell));
    }
    return table;
}

QString ExportFilter() { return QString::fromUtf8("CSV 表格 (*.csv);;Excel 工作簿 (*.xlsx)"); }

QString TableFileBytes(const ExportTable& table, const QString& path, std::string& bytes) {
    if (IsWorkbookPath(path)) return TableWorkbookBytes(table, bytes);
    bytes = TableCsv(table);
    return {};
}

std::string TableCsv(const ExportTable& table) {
    std::string csv = "\xEF\xBB\xBF";
    csv += CsvLine(table.titles);
    for (const std::vector<std::string>& row : table.rows) {
        // Cells come from the marketplace's pages: none may run in a spreadsheet.
        csv += FormulaSafeCsvLine(row);
    }
    return csv;
}

std::string ResultTableCsv(const ResultView* list) { return TableCsv(ResultTableOf(list, {})); }

QString SaveFileAtomically(const QString& path, const std::string& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return SaveFailure(file);
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
        static_cast<qint64>(bytes.size())) {
        const QString reason = SaveFailure(file);
        file.cancelWriting();
        return reason;
    }
    if (!file.commit()) return SaveFailure(file);
    return {};
}

void SetExportPathChooser(ExportPathChooser chooser) { Chooser() = std::move(chooser); }

void ExportResultTable(MainWindow& window) {
    // Rows are read before the dialog opens: an analysis running meanwhile may keep adding rows.
    ExportTable table = window.CurrentTable();
    if (table.name.isEmpty()) {
        window.ShowStatus(QString::fromUtf8("没有导出：此页没有表格"));
        return;
    }
    if (table.rows.empty()) {
        window.ShowStatus(QString::fromUtf8("没有导出：%1是空的").arg(table.name));
        return;
    }
    const QString name = table.name;
    // A result list goes to a workbook as typed goods rows, a batch with its keyword overview.
    std::optional<WorkbookRows> book;
    if (table.list != nullptr) {
        const auto* locateId = window.findChild<QLineEdit*>("编辑框8");
        book = WorkbookSnapshot(table.list,
                                locateId != nullptr ? ToGbkText(locateId->text().trimmed()) : "",
                                ParseDecimal(RememberedQuality().trimmed().toStdString()));
    }
    AskForPath(window, name,
               [&window, table = std::move(table), book = std::move(book)](const QString& path) {
                   std::string bytes;
                   QString reason = IsWorkbookPath(path) && book
                                        ? WorkbookBytes(*book, bytes)
                                        : TableFileBytes(table, path, bytes);
                   if (reason.isEmpty()) reason = SaveFileAtomically(path, bytes);
                   if (!reason.isEmpty()) {
                       // A failed save is no routine event: the user believes the table is on disk.
                       ShowMessage(Utf8ToGbk(("表格没有保存：" + reason).toStdString()));
                       return;
                   }
                   window.SetExportFolder(QFileInfo(path).absolutePath());
                   window.ShowStatus(QString::fromUtf8("表格已导出：") + path);
               });
}

}  // namespace vantrel
