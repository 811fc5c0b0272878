// The suggestion tab: a seed keyword expanded over two levels of the marketplace's suggestions,
// repeats removed, ready to be copied.

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <string>
#include <vector>

#include "app/Controls.h"
#include "app/HandlerScope.h"
#include "app/Handlers.h"
#include "app/MainWindow.h"
#include "app/MessageBox.h"
#include "market/Analysis.h"
#include "text/CodePage.h"
#include "text/TextUtil.h"

namespace vantrel {
namespace {

GbkText Text(const char* utf8) { return Utf8ToGbk(utf8); }

}  // namespace

QCoro::Task<> LookupSuggestions(MainWindow& window) {
    HandlerScope scope(window);
    WriteText(window.编辑框长尾词1, "");
    WriteText(window.编辑框其它3, "");
    WriteText(window.标签数量2, Text("共淘到 0 个词语"));

    const GbkText seed = ReadText(window.编辑框关键词2);
    if (IsBlank(seed)) {
        ShowMessage(Text("请填写关键词！"));
        co_return;
    }
    WriteText(window.按钮查询淘词1, Text("查询中…"));
    window.按钮查询淘词1->setEnabled(false);

    // Each answer's words go into the box as they come, the seed's first. The seed's words are
    // the work list as well, which the second level uses up from the top.
    bool seedAnswered = false;
    SuggestionEvents events;
    events.onWords = [&window, &scope, &seedAnswered](const std::vector<GbkText>& words) {
        if (scope.Gone()) return;
        if (!words.empty()) AppendText(window.编辑框长尾词1, JoinLines(words));
        if (!seedAnswered) {
            seedAnswered = true;
            WriteText(window.编辑框其它3, ReadText(window.编辑框长尾词1));
        } else {
            WriteText(window.编辑框其它3, RemoveLine(window.编辑框其它3, 1));
        }
    };
    // The seed is sent as typed, not trimmed.
    const SuggestionExpansion expansion =
        co_await ExpandSuggestions(scope.Context(), seed, std::move(events));
    if (scope.Gone()) co_return;

    // Both levels with the repeats removed.
    WriteText(window.编辑框长尾词1, expansion.words);
    const int count = CountLines(ReadText(window.编辑框长尾词1));
    WriteText(window.标签数量2, Text("共查到 ") + std::to_string(count) + Text(" 个词语"));
    WriteText(window.按钮查询淘词1, Text("查询"));
    window.按钮查询淘词1->setEnabled(true);
}

void CopySuggestions(MainWindow& window) {
    // Lines on the clipboard end the platform's way (LF), as the box itself shows them.
    QString words = ToQString(ReadText(window.编辑框长尾词1));
    words.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QGuiApplication::clipboard()->setText(words);
    ShowMessage(Text("关键词复制成功！"));
}

}  // namespace vantrel
