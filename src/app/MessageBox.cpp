#include "app/MessageBox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QThread>
#include <algorithm>
#include <coroutine>

#include "app/Controls.h"
#include "app/Startup.h"
#include "text/CodePage.h"
#include "web/Notice.h"

namespace vantrel {

namespace {

MessageBoxRecorder* activeRecorder = nullptr;

constexpr size_t kTitleLimit = 255;
constexpr size_t kClassNameLimit = 49;

// Buttons in the numbering of the result: 0 OK, 1 Cancel, 2 Abort, 3 Retry, 4 Ignore, 5 Yes, 6 No.
constexpr QMessageBox::StandardButton kButtons[] = {
    QMessageBox::Ok,     QMessageBox::Cancel, QMessageBox::Abort, QMessageBox::Retry,
    QMessageBox::Ignore, QMessageBox::Yes,    QMessageBox::No,
};
// Their captions, in the same numbering: the boxes speak Chinese whether or not Qt's own
// translations are installed.
constexpr const char* kButtonTexts[] = {"确定", "取消", "中止", "重试", "忽略", "是", "否"};

// A title bar with a close button only: a box is answered, never minimised or maximised.
constexpr Qt::WindowFlags kBoxFlags =
    Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint;
// Besides the title's text, the title bar holds the window icon, the close button and margins.
constexpr int kTitleBarAllowance = 96;

// The button sets of the style's low four bits, in the order they are shown.
std::vector<int> ButtonSet(int style) {
    switch (style & 0x0F) {
        case 1:
            return {0, 1};
        case 2:
            return {2, 3, 4};
        case 3:
            return {5, 6, 1};
        case 4:
            return {5, 6};
        case 5:
            return {3, 1};
        default:
            return {0};
    }
}

QMessageBox::Icon IconOf(int style) {
    switch (style & 0xF0) {
        case 0x10:
            return QMessageBox::Critical;
        case 0x20:
            return QMessageBox::Question;
        case 0x30:
            return QMessageBox::Warning;
        case 0x40:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

// QMessageBox sizes itself to its text and fixes that size, so a short text under a long title
// gets a box whose title the window manager cuts off. A spacer across a row of its own makes the
// layout, and so the box, at least as wide as the title bar needs; the title bar's font is the
// window manager's, so the window's font in bold stands in for it.
void KeepTitleWhole(QMessageBox& dialog) {
    QFont font = dialog.font();
    font.setBold(true);
    int width = QFontMetrics(font).horizontalAdvance(dialog.windowTitle()) + kTitleBarAllowance;
    if (const QScreen* screen = dialog.screen(); screen != nullptr) {
        width = std::min(width, screen->availableGeometry().width());
    }
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    if (grid == nullptr) {
        dialog.setMinimumWidth(width);
        return;
    }
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, std::max(1, grid->columnCount()));
}

// Opens the box beside the running handlers: shown, never exec()'d, so every wait goes on while
// the user reads it. The box deletes itself once answered.
void Open(const ShownBox& box, AnswerFunction answered) {
    if (activeRecorder != nullptr) {
        const int answer = activeRecorder->Record(box);
        if (answered) answered(answer);
        return;
    }
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr ||
        QThread::currentThread() != QCoreApplication::instance()->thread()) {
        if (answered) answered(-1);
        return;
    }
    auto* dialog = new QMessageBox(IconOf(box.style), ToQString(box.title), ToQString(box.text),
                                   QMessageBox::NoButton, box.owner);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setTextFormat(Qt::PlainText);
    dialog->setWindowModality(Qt::ApplicationModal);
    // After the modality, which puts QMessageBox's own flags back.
    dialog->setWindowFlags(kBoxFlags);
    const std::vector<int> buttons = ButtonSet(box.style);
    for (int answer : buttons) {
        dialog->addButton(kButtons[answer])->setText(QString::fromUtf8(kButtonTexts[answer]));
    }
    dialog->setDefaultButton(kButtons[buttons.front()]);
    // Last: setting the box up further may lay it out anew.
    KeepTitleWhole(*dialog);
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [buttons, answered = std::move(answered)](int pressed) {
                         if (!answered) return;
                         for (int answer : buttons) {
                             if (pressed == kButtons[answer]) return answered(answer);
                         }
                         // Closed without a button: the box's cancel, or its only button.
                         if (std::find(buttons.begin(), buttons.end(), 1) != buttons.end()) {
                             return answered(1);
                         }
                         answered(buttons.size() == 1 ? buttons.front() : -1);
                     });
    dialog->show();
}

ShownBox NoticeBox(const GbkText& message, std::optional<int> style, std::optional<GbkText> title,
                   std::optional<QWidget*> owner) {
    ShownBox box;
    box.notice = true;
    box.text = message;
    box.style = style.value_or(kNoticeDefaultStyle);
    box.title = title ? *title : Utf8ToGbk("友情提醒");
    box.owner = owner ? *owner : FindOwnWindow(CurrentProcessId());
    return box;
}

// Resumes the awaiting handler with the box's answer; a box answered while it opens (none can be
// shown) does not suspend it at all.
struct AnswerAwaiter {
    ShownBox box;
    int answer = -1;
    bool waiting = false;
    bool answeredAlready = false;

    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> handler) {
        Open(box, [this, handler](int given) {
            answer = given;
            if (waiting) {
                handler.resume();
            } else {
                answeredAlready = true;
            }
        });
        waiting = !answeredAlready;
        return waiting;
    }
    int await_resume() const noexcept { return answer; }
};

// At most limit bytes, never half a two-byte character.
GbkText Truncated(const GbkText& text, size_t limit) {
    size_t end = 0;
    while (end < text.size()) {
        const size_t step =
            (static_cast<unsigned char>(text[end]) >= 0x80 && end + 1 < text.size()) ? 2 : 1;
        if (end + step > limit) break;
        end += step;
    }
    return text.substr(0, end);
}

bool IsOrdinaryWindow(const QWidget* widget) {
    const Qt::WindowType type = widget->windowType();
    return widget->isVisible() && type != Qt::Popup && type != Qt::ToolTip && type != Qt::Desktop;
}

}  // namespace

MessageBoxRecorder::MessageBoxRecorder() : previous_(activeRecorder) { activeRecorder = this; }

MessageBoxRecorder::~MessageBoxRecorder() { activeRecorder = previous_; }

void MessageBoxRecorder::QueueAnswer(int answer) { answers_.push_back(answer); }

int MessageBoxRecorder::Record(ShownBox box) {
    shown_.push_back(std::move(box));
    if (answers_.empty()) return 0;
    const int answer = answers_.front();
    answers_.erase(answers_.begin());
    return answer;
}

void ShowMessage(const GbkText& text, AnswerFunction answered) {
    ShownBox box;
    box.title = Utf8ToGbk("信息：");
    box.text = text;
    Open(box, std::move(answered));
}

void ShowNotice(const GbkText& message, std::optional<int> style, std::optional<GbkText> title,
                std::optional<QWidget*> owner, AnswerFunction answered) {
    Open(NoticeBox(message, style, std::move(title), owner), std::move(answered));
}

QCoro::Task<int> AskNotice(GbkText message, std::optional<int> style, std::optional<GbkText> title,
                           std::optional<QWidget*> owner) {
    ShownBox box = NoticeBox(message, style, std::move(title), owner);
    // A recorded box is answered at once; there is nothing to wait for.
    if (activeRecorder != nullptr) co_return activeRecorder->Record(std::move(box));
    // A named awaiter: g++ 12 destroys a temporary one in a co_await expression twice.
    AnswerAwaiter awaiter{std::move(box)};
    const int answer = co_await awaiter;
    co_return answer;
}

qint64 CurrentProcessId() { return QCoreApplication::applicationPid(); }

std::vector<WindowInfo> ListVisibleWindows() {
    std::vector<WindowInfo> local;
    ProgramState* state = Globals();
    std::vector<WindowInfo>& buffer = state != nullptr ? state->WindowEnumBuffer : local;
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return {};

    // Qt tells no stacking order of top-level windows: the active modal window and the active
    // window are on top, and of the rest the most recently created is taken as the higher one.
    std::vector<QWidget*> order;
    auto add = [&order](QWidget* widget) {
        if (widget != nullptr && std::find(order.begin(), order.end(), widget) == order.end()) {
            order.push_back(widget);
        }
    };
    add(QApplication::activeModalWidget());
    add(QApplication::activeWindow());
    const QWidgetList all = QApplication::topLevelWidgets();
    for (auto it = all.rbegin(); it != all.rend(); ++it) add(*it);

    for (QWidget* widget : order) {
        if (!IsOrdinaryWindow(widget)) continue;
        WindowInfo info;
        info.handle = widget;
        info.processId = CurrentProcessId();
        info.threadId = reinterpret_cast<quintptr>(widget->thread());
        info.title = Truncated(ToGbkText(widget->windowTitle()), kTitleLimit);
        info.className = Truncated(widget->metaObject()->className(), kClassNameLimit);
        buffer.push_back(std::move(info));
    }
    std::vector<WindowInfo> windows = std::move(buffer);
    buffer.clear();
    return windows;
}

QWidget* FindOwnWindow(qint64 processId) {
    for (const WindowInfo& info : ListVisibleWindows()) {
        if (info.processId == processId) return info.handle;
    }
    return nullptr;
}

void InstallNoticeBox() {
    SetNoticeFunction(
        [](const GbkText& message, std::optional<int> style, std::optional<GbkText> title) {
            ShowNotice(message, style, std::move(title));
            return 0;
        });
}

}  // namespace vantrel
