#pragma once
// The suggestion tab: a seed keyword expanded over two levels of the marketplace's suggestions,
// repeats removed, ready to be copied.

#include <QCoro/QCoroTask>
#include <QObject>

#include "text/GbkText.h"
#include "web/Transfer.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace vantrel {

class MainWindow;

class SuggestionTab : public QObject {
    Q_OBJECT

public:
    // Builds the tab's controls and their layout on `page`.
    SuggestionTab(MainWindow& window, QWidget* page);

    // The seed's own words not yet asked for themselves, CR LF lines (the second level's work
    // list, used up from the top).
    const GbkText& WorkList() const { return workList_; }
    // The words as the box shows them, CR LF lines.
    GbkText Words() const;

    // A lookup is running.
    bool Running() const { return running_; }
    // Ends the lookup before its next request; the words so far stay.
    void Stop() { stop_.Cancel(); }

private:
    QCoro::Task<> Lookup();
    void Copy();

    MainWindow& window_;
    QLineEdit* seed_ = nullptr;        // 编辑框关键词2
    QPushButton* lookup_ = nullptr;    // 按钮查询淘词1
    QLabel* count_ = nullptr;          // 标签数量2
    QPlainTextEdit* words_ = nullptr;  // 编辑框长尾词1
    GbkText workList_;                 // 编辑框其它3
    Cancellation stop_;
    bool running_ = false;
};

}  // namespace vantrel
