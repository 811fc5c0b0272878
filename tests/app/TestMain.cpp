// The main of the GUI test program: a QApplication on the offscreen platform, every marketplace
// host and the maker's site on a local imitation.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>

#include "AppTestSupport.h"
#include "support/SimTestMain.h"
#include "text/CodePage.h"

namespace vantrel::test {

namespace {
std::unique_ptr<vantrel::sim::MarketSim> sim;
}  // namespace

vantrel::sim::MarketSim* Sim() { return sim.get(); }

Hosts SimHosts() {
    const GbkText host = sim ? sim->HostAndPort() : GbkText();
    return {.search = host, .operation = host, .mobile = host, .maker = host};
}

AnalysisContext SimWindowContext(AnalysisLimits limits) {
    AnalysisContext context;
    context.hosts = SimHosts();
    context.limits = limits;
    // The imitation is on loopback: a proxy from the tester's environment must not get it.
    context.network.proxy.mode = ProxySetting::Mode::None;
    return context;
}

QString OutputDir() {
    const QString dir = QStringLiteral(VANTREL_TEST_OUTPUT_DIR "/output");
    QDir().mkpath(dir);
    return dir;
}

GbkText Gbk(const char* utf8) { return Utf8ToGbk(utf8); }

OpenedUrls::OpenedUrls(QStringList schemes) : schemes_(std::move(schemes)) {
    for (const QString& scheme : schemes_) QDesktopServices::setUrlHandler(scheme, this, "Open");
}

OpenedUrls::~OpenedUrls() {
    for (const QString& scheme : schemes_) QDesktopServices::unsetUrlHandler(scheme);
}

}  // namespace vantrel::test

namespace vantrel {

namespace {
QModelIndex RowIndex(const ResultView* list, int row) {
    const std::vector<QModelIndex> rows = list->Model()->RowsInOrder();
    return row < 0 || row >= static_cast<int>(rows.size()) ? QModelIndex()
                                                           : rows[static_cast<size_t>(row)];
}
}  // namespace

int RowCount(const ResultView* list) {
    return static_cast<int>(list->Model()->RowsInOrder().size());
}

GbkText CellText(const ResultView* list, int row, int column) {
    const PromotedGoodsRow* cells = list->Model()->RowAt(RowIndex(list, row));
    if (cells == nullptr || column < 0 || column >= kPromotedGoodsColumns) return {};
    return (*cells)[static_cast<size_t>(column)];
}

int SelectedRow(const ResultView* list) {
    const QModelIndex selected = list->SelectedRow();
    if (!selected.isValid()) return -1;
    const std::vector<QModelIndex> rows = list->Model()->RowsInOrder();
    for (size_t row = 0; row < rows.size(); ++row) {
        if (rows[row] == selected.siblingAtColumn(0)) return static_cast<int>(row);
    }
    return -1;
}

void SelectRow(ResultView* list, int row) { list->SelectRow(RowIndex(list, row)); }

int AppendRow(ResultView* list) {
    list->Model()->AddRow();
    return RowCount(list) - 1;
}

void SetCell(ResultView* list, int row, int column, const GbkText& text) {
    const QModelIndex index = RowIndex(list, row);
    const PromotedGoodsRow* cells = list->Model()->RowAt(index);
    if (cells == nullptr || column < 0 || column >= kPromotedGoodsColumns) return;
    PromotedGoodsRow changed = *cells;
    changed[static_cast<size_t>(column)] = text;
    list->Model()->SetRow(index, changed);
}

}  // namespace vantrel

int main(int argc, char** argv) {
    // The offscreen platform's own screen (800 x 800) is smaller than the window's default size;
    // a desktop's screen unless a test entry chose another.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen") {
        qputenv("QT_QPA_PLATFORM",
                "offscreen:configfile=" VANTREL_TEST_SCREENS_DIR "/1920x1080.json");
    }
    // Windows that remember their settings write them here, never into the tester's own.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    // And every run the windows record goes into a history here.
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    return vantrel::test::RunAllTestsOnSim<QApplication>(argc, argv, vantrel::test::sim);
}
