#include "app/TableExport.h"

#include <QDir>
#include <QFileDialog>
#include <QSaveFile>
#include "app/ResultView.h"
#include <vector>

#include "app/Controls.h"
#include "app/Handlers.h"
#include "app/MainWindow.h"
#include "app/MessageBox.h"
#include "text/CodePage.h"
#include "text/Csv.h"

namespace vantrel {
namespace {

ExportPathChooser& Chooser() {
    static ExportPathChooser chooser;
    return chooser;
}

// A fresh dialog each time, starting in the home folder: nothing is remembered between runs.
QString AskForPath(MainWindow& window) {
    if (Chooser()) return Chooser()();
    return QFileDialog::getSaveFileName(&window, QString::fromUtf8("导出表格"),
                                        QDir::home().filePath(QString::fromUtf8("结果.csv")),
                                        QString::fromUtf8("CSV 表格 (*.csv)"));
}

}  // namespace

std::string ResultTableCsv(const ResultView* list) {
    std::string csv = "\xEF\xBB\xBF";
    std::vector<std::string> fields(kGoodsColumnTitles.begin(), kGoodsColumnTitles.end());
    csv += CsvLine(fields);
    const ResultModel* model = list->Model();
    // In the order shown, each keyword's header row before its goods.
    for (const QModelIndex& index : model->RowsInOrder()) {
        const PromotedGoodsRow& row = *model->RowAt(index);
        for (size_t column = 0; column < fields.size(); ++column) {
            // Cells come from the marketplace's pages: none may run in a spreadsheet.
            fields[column] = NeutraliseFormula(GbkToUtf8(row[column]));
        }
        csv += CsvLine(fields);
    }
    return csv;
}

QString SaveFileAtomically(const QString& path, const std::string& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
        static_cast<qint64>(bytes.size())) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    if (!file.commit()) return file.errorString();
    return {};
}

void SetExportPathChooser(ExportPathChooser chooser) { Chooser() = std::move(chooser); }

void ExportResultTable(MainWindow& window) {
    // Rows are read before the dialog opens: an analysis running meanwhile may keep adding rows.
    const std::string csv = ResultTableCsv(window.ActiveResults());
    const QString path = AskForPath(window);
    if (path.isEmpty()) return;
    const QString reason = SaveFileAtomically(path, csv);
    if (!reason.isEmpty()) {
        ShowMessage(Utf8ToGbk(("表格没有保存：" + reason).toStdString()));
    }
}

}  // namespace vantrel
