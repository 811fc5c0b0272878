#pragma once
// The search tab: the keyword analysis (按钮1), the batch ranking of the keyword list (按钮3)
// and the locate-next step (按钮4), all into 超级列表框1.

#include <QCoro/QCoroTask>
#include <QObject>
#include <optional>

#include "text/GbkText.h"
#include "web/Transfer.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace vantrel {

class MainWindow;
class ResultView;

class SearchTab : public QObject {
    Q_OBJECT

public:
    // Builds the tab's controls and their layout on `page`.
    SearchTab(MainWindow& window, QWidget* page);

    ResultView* Results() const { return results_; }
    // A keyword analysis or a batch is running.
    bool Running() const { return running_; }
    // Ends the running analysis before its next request; the rows so far stay.
    void Stop();

    // What the window remembers between runs.
    GbkText Keyword() const;
    void SetKeyword(const GbkText& keyword);
    // The list as the user typed it, also while a batch shows its work queue in the box.
    GbkText BatchKeywords() const;
    void SetBatchKeywords(const GbkText& keywords);
    GbkText LocateId() const;
    void SetLocateId(const GbkText& id);

private:
    QCoro::Task<> RunKeyword();
    QCoro::Task<> RunBatch();
    void LocateNext();
    void SetRunning(bool running);

    MainWindow& window_;
    QLineEdit* keyword_ = nullptr;     // 编辑框1
    QPushButton* search_ = nullptr;    // 按钮1
    ResultView* results_ = nullptr;    // 超级列表框1
    QPlainTextEdit* batch_ = nullptr;  // 编辑框5
    QPushButton* runBatch_ = nullptr;  // 按钮3
    QLineEdit* locateId_ = nullptr;    // 编辑框8
    QPushButton* locate_ = nullptr;    // 按钮4
    Cancellation stop_;
    std::optional<GbkText> batchTyped_;  // while a batch runs
    bool running_ = false;
};

}  // namespace vantrel
