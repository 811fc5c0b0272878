#pragma once
// What the status bar says while an analysis runs and once it has ended: which page or keyword
// is in hand, and how the run went (a first request that failed and why, an answer without
// promoted goods, goods pages that failed, records of a form this version does not read, answers
// that are not JSON or whose placements lack fields, goods pages read without their embedded data).

#include <QString>
#include <vector>

#include "market/Analysis.h"

namespace vantrel {

class HandlerScope;
class MainWindow;

// One line on a request that did not answer whole; empty when it did.
QString DescribeFailure(const RequestReport& request);

class AnalysisStatus {
public:
    // subject: what the line names when no keyword is in hand (the keyword, "类目 …").
    AnalysisStatus(MainWindow& window, const HandlerScope& scope, QString subject);

    // Adds the status bar's share to `events`, after what is set there already.
    void AddTo(AnalysisEvents& events);
    // Says that the first request is on its way, so that no earlier run's line stands meanwhile.
    void Start();
    // The line for the end of the run, also shown.
    QString Finish(const AnalysisSummary& summary, bool stopped);

private:
    void Show();
    // The reason given most often (the first of equals); empty when none was.
    static QString Commonest(const std::vector<QString>& reasons);

    MainWindow& window_;
    const HandlerScope& scope_;
    QString subject_;
    QString keyword_;
    int keywordIndex_ = 0;
    int keywordCount_ = 0;
    int page_ = 0;
    int pages_ = 0;
    int answersWithoutGoods_ = 0;
    bool requesting_ = false;  // a first request is on its way
    std::vector<QString> requestFailures_;
    std::vector<QString> pageFailures_;
    int unreadRecords_ = 0;
    int notJsonAnswers_ = 0;
    // Placements read without each field, over every answer of the run.
    int missingBid_ = 0;
    int missingQuality_ = 0;
    int missingLimit_ = 0;
    int answersBeyondLimit_ = 0;
    int heldBeyondLimit_ = 0;  // placements the last such answer held
    int readWithinLimit_ = 0;  // and read
};

}  // namespace vantrel
