// Waits that must not hold each other up, measured through the real window on the imitation
// marketplace (offscreen):
//
//   RESULT startup-hung-maker value=<ms from start to the window shown, maker page never
//          answering> unit=ms target=1000
//   RESULT batch-beside-hung-load ratio=<two-keyword batch while the level-1 load hangs /
//          the same batch alone> target=1.10

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "MarketSim.h"
#include "app/Controls.h"
#include "app/Handlers.h"
#include "app/MainWindow.h"
#include "app/MessageBox.h"
#include "market/Analysis.h"
#include "text/CodePage.h"

namespace {

using namespace vantrel;
using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

AnalysisContext SimContext() {
    AnalysisContext context;
    context.hosts = HostsFromEnvironment();
    return context;
}

// Runs the two-keyword batch of 按钮3 and returns its time; with `hangLoad`, the category tab is
// opened first, which starts the level-1 load that the imitation never answers.
double TimeBatch(bool hangLoad) {
    MessageBoxRecorder boxes;  // no box may hold the timed run
    MainWindow window(SimContext());
    // The timed batch leaves nothing in the user's own history.
    window.SetRecording(false);
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
    if (hangLoad) window.findChild<QTabWidget*>(QString::fromUtf8("选择夹1"))->setCurrentIndex(1);
    WriteText(window.findChild<QPlainTextEdit*>(QString::fromUtf8("编辑框5")),
              Utf8ToGbk("鞋子\r\n男鞋"));
    const Clock::time_point start = Clock::now();
    window.findChild<QPushButton*>(QString::fromUtf8("按钮3"))->click();
    (void)QTest::qWaitFor([&] { return !boxes.Shown().empty(); }, 120000);
    const double elapsed = MsSince(start);
    window.CancelRunning();
    return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
    sim::MarketSimOptions options;
    options.latencyMs = 2;
    options.promotedCount = 10;
    auto theSim = std::make_unique<sim::MarketSim>(options);
    if (!theSim->Start()) {
        std::fprintf(stderr, "cannot start the imitation marketplace\n");
        return 1;
    }
    for (const char* name : kHostVariables) setenv(name, theSim->HostAndPort().c_str(), 1);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    theSim->FailPath("/info.asp", sim::Fault::NeverAnswer);

    {
        const Clock::time_point start = Clock::now();
        MainWindow window(SimContext());
        OnMainWindowCreated(window);
        window.show();
        const bool shown = QTest::qWaitForWindowExposed(&window);
        const double elapsed = MsSince(start);
        window.CancelRunning();
        std::printf("RESULT startup-hung-maker value=%.0f unit=ms target=1000%s\n", elapsed,
                    shown ? "" : " (not shown)");
    }

    const double alone = TimeBatch(false);
    const double beside = TimeBatch(true);
    std::printf("batch alone %.0f ms, beside a hanging level-1 load %.0f ms\n", alone, beside);
    std::printf("RESULT batch-beside-hung-load ratio=%.3f target=1.10\n", beside / alone);

    theSim->ClearRules();
    theSim->Stop();
    return 0;
}
