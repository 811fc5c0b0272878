#pragma once
// Helpers shared by the GUI tests.

#include <gtest/gtest.h>

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <chrono>
#include <memory>
#include <vector>

#include "MarketSim.h"
#include "app/CategoryTab.h"
#include "app/MainWindow.h"
#include "app/MessageBox.h"
#include "app/ResultView.h"
#include "app/SearchTab.h"
#include "app/SuggestionTab.h"
#include "market/Analysis.h"
#include "market/Hosts.h"
#include "support/EventLoopWait.h"
#include "text/GbkText.h"

namespace vantrel {

// The control (or tab controller) of that objectName under root; a test failure when there is
// none. Tests reach the window's parts only this way.
template <typename T>
T* Find(const QObject& root, const char* utf8Name) {
    T* found = root.findChild<T*>(QString::fromUtf8(utf8Name));
    if (found == nullptr) ADD_FAILURE() << "no " << utf8Name << " in the window";
    return found;
}

// A result list's rows as shown (group header rows and goods rows alike), by row number.
int RowCount(const ResultView* list);
GbkText CellText(const ResultView* list, int row, int column);
int SelectedRow(const ResultView* list);  // -1 for none
void SelectRow(ResultView* list, int row);
// A goods row at the end of the list's top level, its cells set one by one.
int AppendRow(ResultView* list);
void SetCell(ResultView* list, int row, int column, const GbkText& text);

}  // namespace vantrel

namespace vantrel::test {

// The imitation marketplace every host points at for this test program; nullptr when the
// build has none.
vantrel::sim::MarketSim* Sim();

// Every host on the imitation's one port.
Hosts SimHosts();
// The imitation's hosts with the given limits.
AnalysisContext SimWindowContext(AnalysisLimits limits = {});

// XDG_CONFIG_HOME pointed at a fresh temporary folder for as long as it exists: where windows
// that remember their settings, and the settings dialog, keep them.
class TemporaryConfigHome {
public:
    TemporaryConfigHome()
        : hadHome_(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")),
          savedHome_(qgetenv("XDG_CONFIG_HOME")) {
        qputenv("XDG_CONFIG_HOME", home_.path().toLocal8Bit());
    }
    ~TemporaryConfigHome() {
        if (hadHome_) {
            qputenv("XDG_CONFIG_HOME", savedHome_);
        } else {
            qunsetenv("XDG_CONFIG_HOME");
        }
    }
    TemporaryConfigHome(const TemporaryConfigHome&) = delete;
    TemporaryConfigHome& operator=(const TemporaryConfigHome&) = delete;

    bool IsValid() const { return home_.isValid(); }
    QString Path() const { return home_.path(); }

private:
    QTemporaryDir home_;
    bool hadHome_;
    QByteArray savedHome_;
};

// A folder under the build tree for files the tests leave behind (screenshots).
QString OutputDir();

// UTF-8 source text as GBK.
GbkText Gbk(const char* utf8);

// Catches what the program opens with the desktop's default handler, per scheme, for as long
// as it exists.
class OpenedUrls : public QObject {
    Q_OBJECT

public:
    explicit OpenedUrls(QStringList schemes = {"http", "https"});
    ~OpenedUrls() override;
    QList<QUrl> urls;

public slots:
    void Open(const QUrl& url) { urls.append(url); }

private:
    QStringList schemes_;
};

// A shown main window on the shared imitation marketplace, whose options, rules and request log
// start clean for every test and are put back afterwards; message boxes are recorded.
class WindowOnSim : public ::testing::Test {
protected:
    void SetUp() override {
        sim_ = Sim();
        if (sim_ == nullptr) GTEST_SKIP() << "no imitation marketplace in this build";
        saved_ = sim_->Options();
        sim_->ClearRules();
        sim_->ClearSearchGoods();
        sim_->ClearRequestLog();
        window_ = std::make_unique<MainWindow>(SimWindowContext());
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }

    void TearDown() override {
        if (sim_ == nullptr) return;
        // Handlers a test left waiting end with their cancelled fetches, which resume them on
        // the event loop; they are let finish before the window goes.
        if (window_) {
            window_->CancelRunning();
            WaitIdle(std::chrono::seconds(10));
        }
        window_.reset();
        sim_->SetOptions(saved_);
        sim_->ClearRules();
        sim_->ClearSearchGoods();
    }

    MainWindow& W() { return *window_; }
    CategoryTab& Categories() { return *Find<CategoryTab>(*window_, "categoryTab"); }
    SuggestionTab& Suggestions() { return *Find<SuggestionTab>(*window_, "suggestionTab"); }

    // A new window on the imitation in place of the current one (not shown).
    void NewWindow(AnalysisLimits limits = {}) {
        if (window_) {
            window_->CancelRunning();
            WaitIdle(std::chrono::seconds(10));
        }
        window_ = std::make_unique<MainWindow>(SimWindowContext(limits));
    }

    // Runs the event loop until every handler the window started has ended. The bound is far
    // above the longest fetch limit a test meets.
    bool WaitIdle(std::chrono::milliseconds limit = std::chrono::minutes(3)) {
        return RunEventLoopUntil([this] { return window_->RunningHandlers() == 0; }, limit);
    }

    // The status bar's line.
    QString StatusLine() const { return window_->StatusText(); }

    // The texts of the message boxes shown so far, in order.
    std::vector<GbkText> Messages() const {
        std::vector<GbkText> texts;
        for (const auto& box : recorder_.Shown()) texts.push_back(box.text);
        return texts;
    }

    sim::MarketSim* sim_ = nullptr;
    sim::MarketSimOptions saved_;
    MessageBoxRecorder recorder_;
    std::unique_ptr<MainWindow> window_;
};

}  // namespace vantrel::test
