#pragma once
// Message boxes of the program. Every box goes through here, so that tests can answer them.
// A box's buttons are captioned in Chinese, its title bar has a close button only, and it is
// at least as wide as its title.

#include <QCoro/QCoroTask>
#include <QtGlobal>
#include <functional>
#include <optional>
#include <vector>

#include "text/GbkText.h"

class QWidget;

namespace vantrel {

// What a box's answer is handed to once the user has closed it: the button in ShowNotice's
// numbering.
using AnswerFunction = std::function<void(int answer)>;

// A handler's message: the text under the title "信息：" with one OK button, modal to the
// program's windows, no owner. Opens the box and returns at once (no event loop of its own);
// `answered`, when given, runs once the box is closed, with 0 (OK).
void ShowMessage(const GbkText& text, AnswerFunction answered = {});

// Message-box style bits as the web layer passes them: low four bits the button set
// (0 OK, 1 OK/Cancel, 2 Abort/Retry/Ignore, 3 Yes/No/Cancel, 4 Yes/No, 5 Retry/Cancel),
// 0x10 stop, 0x20 question, 0x30 exclamation, 0x40 information icon.
constexpr int kNoticeDefaultStyle = 0x40;

// A notice owned by a visible window of this process. Omitted owner: FindOwnWindow of this
// process (no owner when there is none); a given nullptr means no owner. Omitted title:
// "友情提醒". Omitted style: kNoticeDefaultStyle. Opens the box and returns at once; `answered`
// gets 0 OK, 1 Cancel, 2 Abort, 3 Retry, 4 Ignore, 5 Yes, 6 No, or -1 when no box can be shown.
void ShowNotice(const GbkText& message, std::optional<int> style = std::nullopt,
                std::optional<GbkText> title = std::nullopt,
                std::optional<QWidget*> owner = std::nullopt, AnswerFunction answered = {});
// The same notice for a handler that needs the answer: awaits it on the one event loop.
QCoro::Task<int> AskNotice(GbkText message, std::optional<int> style = std::nullopt,
                           std::optional<GbkText> title = std::nullopt,
                           std::optional<QWidget*> owner = std::nullopt);

// One visible top-level window of this process.
struct WindowInfo {
    QWidget* handle = nullptr;
    qint64 processId = 0;
    quintptr threadId = 0;
    GbkText title;      // at most 255 bytes
    GbkText className;  // at most 49 bytes
};

// Visible top-level windows, topmost first as far as the window system tells: the active modal
// window, the active window, then the rest from the most recently created down.
std::vector<WindowInfo> ListVisibleWindows();
// The first visible top-level window of that process; nullptr when none (or another process).
QWidget* FindOwnWindow(qint64 processId);
qint64 CurrentProcessId();

// Hands ShowNotice to the web layer's notice hook. The notice only informs: the hook opens it and
// returns 0 (its one button) at once.
void InstallNoticeBox();

// What a box would have shown.
struct ShownBox {
    GbkText title;
    GbkText text;
    int style = 0;
    QWidget* owner = nullptr;
    bool notice = false;  // from ShowNotice rather than ShowMessage
};

// Test hook: while one exists, boxes are not shown but recorded, and each is answered at once
// (before the routine that opened it returns) with the next queued answer (0, the first button,
// when the queue is empty).
class MessageBoxRecorder {
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    // answer in ShowNotice's numbering (0 OK, 1 Cancel, ... 6 No).
    void QueueAnswer(int answer);
    const std::vector<ShownBox>& Shown() const { return shown_; }
    void Clear() { shown_.clear(); }

    // Used by the box routines.
    int Record(ShownBox box);

private:
    std::vector<ShownBox> shown_;
    std::vector<int> answers_;
    MessageBoxRecorder* previous_;
};

}  // namespace vantrel
