/*
 * Builds the network settings form, takes in cookies from a file or from pasted text, and checks
 * the choices when OK is pressed. The constructor fills the controls from the preferences it is
 * given and connects the signals last. Import, paste and clear change only pendingCookies_,
 * clearCookies_ and what the form shows, so the last of them decides what OK does. accept() then
 * validates, stores or removes the cookies and finally copies the chosen values into result_. A
 * failure on the way returns early with a message and leaves the dialog open.
 */
#include "app/SettingsDialog.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <string>
#include <utility>

#include "app/FileChoice.h"

namespace vantrel {
namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// One chooser for the whole process, created empty on first use. Empty is a valid state:
// ImportCookiesFile tests for it and falls back to the file dialog.
CookieFileChooser& Chooser() {
    static CookieFileChooser chooser;
    return chooser;
}

// Returns the same pointer with its own type, so a control can be created, named and assigned to a
// typed member in one expression.
template <typename Widget>
Widget* Named(Widget* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QSpinBox* LimitBox(const char* name, int seconds) {
    auto* box = Named(new QSpinBox, name);
    // The range has to come before the value: a new QSpinBox accepts only 0 to 99, so a stored 120
    // set first would be cut to 99.
    box->setRange(0, kLongestLimitSeconds);
    // 0 stands for the built-in limit.
    box->setSpecialValueText(U("默认"));
    box->setValue(seconds);
    return box;
}

// "已读取 3 个 Cookie" and the like: a count, never a name or a value.
QString CookieCount(const char* before, size_t count) {
    return U(before) + QString::number(count) + U(" 个 Cookie");
}

}  // namespace

void SetCookieFileChooser(CookieFileChooser chooser) { Chooser() = std::move(chooser); }

// result_ starts as a copy of the current preferences, so a cancelled dialog still reports those
// through Network().
SettingsDialog::SettingsDialog(const NetworkPreferences& current, QWidget* parent)
    : QDialog(parent), result_(current) {
    setObjectName(QStringLiteral("settingsDialog"));
    setWindowTitle(U("网络设置"));
    // Room for a proxy address and a reason on one line.
    setMinimumWidth(480);

    auto* proxyGroup = Named(new QGroupBox(U("代理")), "proxyGroup");
    systemProxy_ = Named(new QRadioButton(U("系统代理（环境变量）")), "proxySystem");
    noProxy_ = Named(new QRadioButton(U("不用代理")), "proxyNone");
    addressProxy_ = Named(new QRadioButton(U("代理地址：")), "proxyAddress");
    address_ = Named(new QLineEdit, "proxyAddressEdit");
    address_->setPlaceholderText(U("http://主机:端口 或 socks5://主机:端口"));
    proxyError_ = Named(new QLabel, "proxyError");
    proxyError_->setWordWrap(true);
    proxyError_->setStyleSheet(QStringLiteral("color: #c00000;"));
    auto* choice = new QButtonGroup(this);
    choice->setObjectName(QStringLiteral("proxyChoice"));
    // The group gives the three choices one common signal, which the constructor connects further
    // down.
    for (QRadioButton* button : {systemProxy_, noProxy_, addressProxy_}) choice->addButton(button);
    auto* addressRow = new QHBoxLayout;
    addressRow->addWidget(addressProxy_);
    addressRow->addWidget(address_, 1);
    auto* proxyLayout = new QVBoxLayout(proxyGroup);
    proxyLayout->addWidget(systemProxy_);
    proxyLayout->addWidget(noProxy_);
    proxyLayout->addLayout(addressRow);
    proxyLayout->addWidget(proxyError_);

    auto* cookieGroup = Named(new QGroupBox(U("登录 Cookie（只发往商城网站）")), "cookieGroup");
    cookieStatus_ = Named(new QLabel, "cookieStatus");
    cookieStatus_->setWordWrap(true);
    auto* importButton = Named(new QPushButton(U("导入 cookies.txt…")), "cookieImport");
    auto* clearButton = Named(new QPushButton(U("清除")), "cookieClear");
    pasteBox_ = Named(new QPlainTextEdit, "cookiePasteBox");
    // Without this, Tab would type a tab character into the box instead of moving to the next
    // control.
    pasteBox_->setTabChangesFocus(true);
    pasteBox_->setPlaceholderText(U("在此粘贴 Cookie 头，例如 Cookie: name=value; name2=value2"));
    pasteBox_->setFixedHeight(64);
    auto* useButton = Named(new QPushButton(U("使用粘贴的 Cookie")), "cookieUsePasted");
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(importButton);
    fileRow->addWidget(clearButton);
    fileRow->addStretch(1);
    auto* pasteRow = new QHBoxLayout;
    pasteRow->addStretch(1);
    pasteRow->addWidget(useButton);
    auto* cookieLayout = new QVBoxLayout(cookieGroup);
    cookieLayout->addWidget(cookieStatus_);
    cookieLayout->addLayout(fileRow);
    cookieLayout->addWidget(pasteBox_);
    cookieLayout->addLayout(pasteRow);

    auto* limitGroup = Named(new QGroupBox(U("时限")), "limitGroup");
    requestLimit_ = LimitBox("requestLimit", current.requestLimitSeconds);
    pageLimit_ = LimitBox("pageLimit", current.pageLimitSeconds);
    auto* limitLayout = new QFormLayout(limitGroup);
    limitLayout->addRow(Named(new QLabel(U("单次请求时限（秒）")), "requestLimitLabel"),
                        requestLimit_);
    limitLayout->addRow(Named(new QLabel(U("商品页时限（秒）")), "pageLimitLabel"), pageLimit_);

    auto* certificateGroup =
        Named(new QGroupBox(U("额外信任的证书颁发机构（PEM 文件）")), "caCertGroup");
    caCertFile_ = Named(new QLineEdit(current.caCertFile), "caCertEdit");
    caCertFile_->setPlaceholderText(U("留空：只信任系统的证书颁发机构"));
    caCertError_ = Named(new QLabel, "caCertError");
    caCertError_->setWordWrap(true);
    caCertError_->setStyleSheet(QStringLiteral("color: #c00000;"));
    auto* certificateLayout = new QVBoxLayout(certificateGroup);
    certificateLayout->addWidget(caCertFile_);
    certificateLayout->addWidget(caCertError_);

    buttons_ =
        Named(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel), "buttons");
    // Chinese even where Qt's own translations are not installed.
    buttons_->button(QDialogButtonBox::Ok)->setText(U("确定"));
    buttons_->button(QDialogButtonBox::Cancel)->setText(U("取消"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(proxyGroup);
    layout->addWidget(cookieGroup);
    layout->addWidget(limitGroup);
    layout->addWidget(certificateGroup);
    layout->addWidget(buttons_);

    // The stored mode is applied before any signal is connected, so no handler runs for it. That
    // is why UpdateAddressBox() is called by hand after the switch.
    switch (current.proxy.mode) {
        case ProxySetting::Mode::System:
            systemProxy_->setChecked(true);
            break;
        case ProxySetting::Mode::None:
            noProxy_->setChecked(true);
            break;
        case ProxySetting::Mode::Address:
            addressProxy_->setChecked(true);
            address_->setText(QString::fromStdString(current.proxy.address));
            break;
    }
    UpdateAddressBox();
    ShowStoredCookies();

    // Switching choices toggles two buttons, one off and one on, so this runs twice for one click.
    // Both steps give the same result when repeated.
    connect(choice, &QButtonGroup::buttonToggled, this, [this] {
        proxyError_->clear();
        UpdateAddressBox();
    });
    // textEdited fires for the user's typing but not for setText(), so a complaint goes away as
    // soon as the user starts correcting the text.
    connect(address_, &QLineEdit::textEdited, proxyError_, &QLabel::clear);
    connect(caCertFile_, &QLineEdit::textEdited, caCertError_, &QLabel::clear);
    connect(importButton, &QPushButton::clicked, this, &SettingsDialog::ImportCookiesFile);
    connect(useButton, &QPushButton::clicked, this, &SettingsDialog::UsePastedCookies);
    connect(clearButton, &QPushButton::clicked, this, &SettingsDialog::ClearCookies);
    connect(buttons_, &QDialogButtonBox::accepted, this, &SettingsDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &SettingsDialog::reject);
}

// Disabling the box keeps its text, so an address typed earlier is back in use when the address
// choice is checked again.
void SettingsDialog::UpdateAddressBox() { address_->setEnabled(addressProxy_->isChecked()); }

// A message from loading takes precedence over the count, and the text for no cookies appears only
// when there is neither a message nor a stored set.
void SettingsDialog::ShowStoredCookies() {
    const LoadedSignIn stored = LoadStoredSignInCookies();
    if (!stored.message.isEmpty()) {
        cookieStatus_->setText(stored.message);
    } else if (stored.cookies) {
        cookieStatus_->setText(CookieCount("已保存 ", stored.cookies->cookies.size()));
    } else {
        cookieStatus_->setText(U("没有保存 Cookie"));
    }
}

void SettingsDialog::ImportCookiesFile() {
    if (Chooser()) {
        // An installed chooser returns its path directly, and an empty path leaves both the status
        // line and any pending cookies as they were.
        if (const QString path = Chooser()(this); !path.isEmpty()) ImportCookiesFrom(path);
        return;
    }
    // The file dialog is given the import as a callback rather than returning a path, so nothing
    // after this call may count on the cookies having been read.
    ChooseFile(this, U("导入 cookies.txt"), QDir::homePath(),
               U("Cookie 文件 (*.txt);;所有文件 (*)"), FileUse::Open,
               [this](const QString& path) { ImportCookiesFrom(path); });
}

void SettingsDialog::ImportCookiesFrom(const QString& path) {
    // The path is converted to the encoding the file system uses for names, so paths with Chinese
    // characters can be opened.
    CookieImport import = ReadSignInCookies(QFile::encodeName(path).toStdString());
    // A failed read changes only the status line. Cookies taken earlier in this dialog, or a
    // requested removal, stay pending.
    if (!import.error.empty()) {
        cookieStatus_->setText(U("cookies.txt 无法导入（") + ChineseReason(import.error) +
                               U("）：") + path);
        return;
    }
    // The count is taken before the cookies are moved out below. With 3 cookies read and 1 expired
    // the line becomes “已读取 3 个 Cookie，1 个已过期未取，按“确定”后保存”.
    QString status = CookieCount("已读取 ", import.cookies.cookies.size());
    if (import.expired > 0) {
        status += U("，") + QString::number(import.expired) + U(" 个已过期未取");
    }
    cookieStatus_->setText(status + U("，按“确定”后保存"));
    pendingCookies_ = std::move(import.cookies);
    // Cancels an earlier press of the clear button: at most one of pendingCookies_ and
    // clearCookies_ is set at a time.
    clearCookies_ = false;
}

void SettingsDialog::UsePastedCookies() {
    const QString text = pasteBox_->toPlainText();
    // Trimming serves only this test for blank input; the parser below receives the text exactly
    // as pasted.
    if (text.trimmed().isEmpty()) {
        cookieStatus_->setText(U("粘贴框是空的"));
        return;
    }
    CookieImport import = ParseSignInCookies(text.toStdString());
    // On an error the box keeps its text so that the user can correct it, and whatever was pending
    // before stays pending.
    if (!import.error.empty()) {
        cookieStatus_->setText(U("粘贴的 Cookie 无法使用（") + ChineseReason(import.error) +
                               U("）"));
        return;
    }
    // Taken: the values need not stay on the screen.
    pasteBox_->clear();
    cookieStatus_->setText(CookieCount("已读取 ", import.cookies.cookies.size()) +
                           U("，按“确定”后保存"));
    pendingCookies_ = std::move(import.cookies);
    clearCookies_ = false;
}

// Also drops cookies read earlier in this dialog but not yet stored. The stored file is untouched
// until OK, so Cancel still keeps it.
void SettingsDialog::ClearCookies() {
    pendingCookies_.reset();
    clearCookies_ = true;
    cookieStatus_->setText(U("按“确定”后清除保存的 Cookie"));
}

// The order matters: proxy and certificate are checked before the cookie step, so a refused entry
// never leaves the cookie file changed while the dialog is still open. result_ is written last,
// once nothing can fail any more.
void SettingsDialog::accept() {
    // With the system choice checked neither proxy branch below runs, and chosen.proxy keeps its
    // default-constructed value.
    NetworkPreferences chosen;
    // The address is read only while its choice is checked, so a malformed address left in the
    // disabled box does not block OK.
    if (addressProxy_->isChecked()) {
        const std::string text = address_->text().trimmed().toStdString();
        ProxySetting proxy;
        std::string reason;
        QString problem;
        if (text.empty()) {
            problem = U("请填写代理地址，例如 http://127.0.0.1:8080");
        } else if (!ParseProxySetting(text, &proxy, &reason)) {
            problem = ChineseReason(reason);
        } else if (proxy.mode != ProxySetting::Mode::Address) {
            // "none" or "system" typed into the address box: the choices above say those.
            problem = U("代理地址须以 http:// 或 socks5:// 开头");
        }
        if (!problem.isEmpty()) {
            proxyError_->setText(problem);
            address_->setFocus();
            return;
        }
        chosen.proxy = proxy;
    } else if (noProxy_->isChecked()) {
        chosen.proxy.mode = ProxySetting::Mode::None;
    }
    chosen.requestLimitSeconds = requestLimit_->value();
    chosen.pageLimitSeconds = pageLimit_->value();
    chosen.caCertFile = caCertFile_->text().trimmed();
    // An empty path is accepted and means no extra authority. Otherwise the path must name an
    // existing file; a folder is refused as well.
    if (!chosen.caCertFile.isEmpty() && !QFileInfo(chosen.caCertFile).isFile()) {
        caCertError_->setText(U("找不到这个证书文件：") + chosen.caCertFile);
        caCertFile_->setFocus();
        return;
    }

    if (pendingCookies_ || clearCookies_) {
        // Pending cookies replace the stored ones, and removal applies only when none are pending.
        // Both calls report failure as a non-empty text.
        const QString problem = pendingCookies_ ? StoreSignInCookiesFile(*pendingCookies_)
                                                : RemoveStoredSignInCookies();
        // The pending state survives a failure, so pressing OK again retries the same store or
        // removal.
        if (!problem.isEmpty()) {
            cookieStatus_->setText(problem);
            return;
        }
        pendingCookies_.reset();
        clearCookies_ = false;
        // Set only after the file operation succeeded, because the caller reads the stored cookies
        // again on the strength of it.
        cookiesChanged_ = true;
    }
    result_ = chosen;
    QDialog::accept();
}

}  // namespace vantrel
