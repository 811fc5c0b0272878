// The suggestion tab: a seed keyword expanded over two levels of the marketplace's suggestions,
// repeats removed, ready to be copied.

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <string>

#include "app/Controls.h"
#include "app/Handlers.h"
#include "app/MainWindow.h"
#include "app/MessageBox.h"
#include "market/Suggestions.h"
#include "text/CodePage.h"
#include "text/TextUtil.h"

namespace vantrel {
namespace {

GbkText Text(const char* utf8) { return Utf8ToGbk(utf8); }

// The suggestions of one word appended to the result box, each followed by CR LF.
void AppendSuggestions(MainWindow& window, const GbkText& word) {
    GbkText lines;
    for (const GbkText& suggestion : FetchSuggestions(word)) {
        lines += suggestion;
        lines += "\r\n";
    }
    if (!lines.empty()) AppendText(window.编辑框长尾词1, lines);
}

// Second level: every first-level word of the work list asked for its own suggestions, the work
// list consumed from the top; then the repeats removed and the words counted.
void ExpandSuggestions(MainWindow& window) {
    const int n = CountLines(window.编辑框其它3);
    for (int i = 0; i < n; ++i) {
        const GbkText word = GetLine(window.编辑框其它3, 1);
        AppendSuggestions(window, word);
        WriteText(window.编辑框其它3, RemoveLine(window.编辑框其它3, 1));
    }
    WriteText(window.编辑框长尾词1, DedupeLines(ReadText(window.编辑框长尾词1)));
    const int count = CountLines(ReadText(window.编辑框长尾词1));
    WriteText(window.标签数量2, Text("共查到 ") + std::to_string(count) + Text(" 个词语"));
    WriteText(window.按钮查询淘词1, Text("查询"));
    window.按钮查询淘词1->setEnabled(true);
}

}  // namespace

void LookupSuggestions(MainWindow& window) {
    WriteText(window.编辑框长尾词1, "");
    WriteText(window.编辑框其它3, "");
    WriteText(window.标签数量2, Text("共淘到 0 个词语"));

    const GbkText seed = ReadText(window.编辑框关键词2);
    if (IsBlank(seed)) {
        ShowMessage(Text("请填写关键词！"));
        return;
    }
    WriteText(window.按钮查询淘词1, Text("查询中…"));
    window.按钮查询淘词1->setEnabled(false);

    AppendSuggestions(window, seed);
    WriteText(window.编辑框其它3, ReadText(window.编辑框长尾词1));
    ExpandSuggestions(window);
}

void CopySuggestions(MainWindow& window) {
    // Lines on the clipboard end the platform's way (LF), as the box itself shows them.
    QString words = ToQString(ReadText(window.编辑框长尾词1));
    words.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QGuiApplication::clipboard()->setText(words);
    ShowMessage(Text("关键词复制成功！"));
}

}  // namespace vantrel
