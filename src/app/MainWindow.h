#pragma once
// The main window: the support row above the tabs, the tab control with one controller per tab
// (each owns its controls and its state), the progress bar of the update, the status bar and the
// window's menu. Every control has the objectName the layout gives it; nothing outside reaches a
// control except by that name.

#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

#include "app/Preferences.h"
#include "history/HistoryStore.h"
#include "market/Analysis.h"

class QAction;
class QHBoxLayout;
class QLabel;
class QMenu;
class QProgressBar;
class QStatusBar;
class QTabWidget;
class QToolButton;

namespace vantrel {

class CategoryTab;
class ClickableLabel;
struct ExportTable;
class HistoryTab;
class HandlerScope;
class ResultView;
class SearchTab;
class SuggestionTab;

class MainWindow : public QWidget {
    Q_OBJECT

public:
    // context: the hosts, limits and network settings of the window's analyses (its
    // cancellation is replaced by the window's own).
    explicit MainWindow(AnalysisContext context = {});
    ~MainWindow() override;

    // What an analysis started now runs with: the hosts, the limits, the network settings and
    // the window's current cancellation, which closing the window cancels.
    const AnalysisContext& Context() const { return context_; }
    void SetLimits(const AnalysisLimits& limits) { context_.limits = limits; }
    void SetNetwork(const NetworkSettings& network) { context_.network = network; }
    // Ends every analysis the window has running; later ones run normally.
    void CancelRunning();

    // Takes what the user's config folder remembers (lists, boxes, geometry, columns, tab,
    // export folder, network settings) and writes it back whenever the window is closed or the
    // settings change. Windows that must leave the user's settings alone never call it.
    void RememberSettings();
    // Writes the remembered settings now; an empty text, or why they could not be written.
    QString SaveSettings();
    // Where the export's dialog starts, and where it last saved.
    QString ExportFolder() const { return preferences_.exportFolder; }
    void SetExportFolder(const QString& folder) { preferences_.exportFolder = folder; }
    // The network settings dialog, open beside the window; its OK applies and remembers them.
    void OpenSettings();

    // The history file the analyses record into (the default place unless chosen), and whether
    // they do.
    std::string HistoryPath() const;
    void SetHistoryPath(const QString& path);
    bool Recording() const { return preferences_.recordHistory; }
    void SetRecording(bool on);
    // Records a completed run; a history that cannot take it costs the run nothing but a line
    // in the status bar.
    void RecordRun(const history::RunRecord& run);
    // Handlers started and not yet ended (a handler ends soon after its window is closed).
    int RunningHandlers() const { return runningHandlers_; }

    // The status bar's line: progress and outcomes of the analyses.
    void ShowStatus(const QString& text);
    QString StatusText() const;
    // The update's progress bar shown, and its download progress (0..1000) on it.
    void ShowProgressBar();
    void ShowUpdateProgress(int position);

    // The result list of the current tab (the category tab's for every tab but the first).
    ResultView* ActiveResults() const;
    // What the current tab shows as a table: the search or category rows, the suggestion words,
    // the rank history's runs; a table without a name on a tab that has none.
    ExportTable CurrentTable() const;
    // The context menu of both result lists, at the pointer moved 3 pixels right and down.
    void PopUpMenu();
    CategoryTab& Categories();

    // Runs the keyword analysis of `keyword` on the search tab, as if typed and 查询 pressed.
    void SearchFor(const QString& keyword);
    // The About box, open beside the window: version, hosts, licence, the settings and history
    // files.
    void ShowAbout();
    // The smallest size at which every control has room, from the controls and the font.
    QSize SmallestSize() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    friend class HandlerScope;

    void BuildSupportRow();
    void BuildSupportPage(QWidget* page);
    void BuildMenus();
    void OnTabChanged(int index);
    void StopRunning();
    void OrderTabChain();
    // The default size, or what the screen has room for, and no smaller than SmallestSize.
    void FitToScreen();
    void ApplyNetwork(std::shared_ptr<const SignInCookies> signIn);

    AnalysisContext context_;
    int runningHandlers_ = 0;
    bool sizedToFrame_ = false;
    bool restoredGeometry_ = false;
    Preferences preferences_;
    bool remembering_ = false;
    // The built-in limits the time-limit settings replace where they are set.
    AnalysisLimits defaultLimits_;

    ClickableLabel* chatPicture_ = nullptr;     // 图片框3
    ClickableLabel* groupPicture_ = nullptr;    // 图片框2
    ClickableLabel* supportPicture_ = nullptr;  // 图片框1
    QHBoxLayout* supportRow_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QStatusBar* status_ = nullptr;
    QToolButton* menuButton_ = nullptr;
    QMenu* resultMenu_ = nullptr;
    SearchTab* search_ = nullptr;
    CategoryTab* category_ = nullptr;
    SuggestionTab* suggestion_ = nullptr;
    HistoryTab* history_ = nullptr;
    QAction* recording_ = nullptr;
};

}  // namespace vantrel
