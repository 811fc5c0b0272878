// The network settings dialog, driven by its controls' names on the offscreen platform, with a
// config folder of its own for every test.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "AppTestSupport.h"
#include "app/Preferences.h"
#include "app/SettingsDialog.h"

namespace vantrel {
namespace {

constexpr char kSecret[] = "S3cr3tT0ken";

class SettingsDialogTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(home_.IsValid()); }
    void TearDown() override {
        SetCookieFileChooser({});
        dialog_.reset();
    }

    SettingsDialog& Open(const NetworkPreferences& current = {}) {
        dialog_ = std::make_unique<SettingsDialog>(current);
        dialog_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog_.get()));
        return *dialog_;
    }

    template <typename Widget>
    Widget* Find(const char* name) {
        auto* widget = dialog_->findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // Near the left edge: a radio button reacts only on its circle and caption, which may be
    // far narrower than the row it is laid out in.
    void Click(const char* name) {
        QAbstractButton* button = Find<QAbstractButton>(name);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
    }

    void Type(QWidget* box, const QString& text) {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, text);
    }

    void PressOk() {
        QTest::mouseClick(Find<QDialogButtonBox>("buttons")->button(QDialogButtonBox::Ok),
                          Qt::LeftButton);
    }
    void PressCancel() {
        QTest::mouseClick(Find<QDialogButtonBox>("buttons")->button(QDialogButtonBox::Cancel),
                          Qt::LeftButton);
    }

    QString Status() { return Find<QLabel>("cookieStatus")->text(); }

    QString WriteCookiesTxt(const QByteArray& text) {
        const QString path = files_.filePath("cookies.txt");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }

    static mode_t Permissions(const QString& path) {
        struct stat info {};
        if (::stat(QFile::encodeName(path).constData(), &info) != 0) return 0;
        return info.st_mode & 07777;
    }

    test::TemporaryConfigHome home_;
    QTemporaryDir files_;
    std::unique_ptr<SettingsDialog> dialog_;
};

TEST_F(SettingsDialogTest, AnAddressThatIsNoProxyShowsWhyAndTheDialogStaysOpen) {
    SettingsDialog& dialog = Open();
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("网络设置"));
    EXPECT_TRUE(Find<QRadioButton>("proxySystem")->isChecked());
    EXPECT_FALSE(Find<QLineEdit>("proxyAddressEdit")->isEnabled());
    EXPECT_EQ(Find<QDialogButtonBox>("buttons")->button(QDialogButtonBox::Ok)->text(),
              QString::fromUtf8("确定"));
    Click("proxyAddress");
    auto* address = Find<QLineEdit>("proxyAddressEdit");
    ASSERT_TRUE(address->isEnabled());

    const struct {
        const char* typed;
        const char* shown;  // part of the reason the dialog shows
    } invalid[] = {
        {"", "请填写代理地址"},
        {"ftp://127.0.0.1:21", "http:// 或 socks5://"},
        {"http://user:pa55word@127.0.0.1:8080/path", "不带路径"},
        {"none", "http:// 或 socks5://"},
    };
    for (const auto& c : invalid) {
        SCOPED_TRACE(c.typed);
        Type(address, QString::fromUtf8(c.typed));
        PressOk();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        const QString error = Find<QLabel>("proxyError")->text();
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.shown))) << error.toStdString();
        // The reason never repeats the address, which may hold a password.
        EXPECT_FALSE(error.contains("pa55word"));
    }
    // Typing again clears the old reason.
    Type(address, "socks5://127.0.0.1:1080");
    EXPECT_TRUE(Find<QLabel>("proxyError")->text().isEmpty());
    PressOk();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const ProxySetting expected{ProxySetting::Mode::Address, "socks5://127.0.0.1:1080"};
    EXPECT_EQ(dialog.Network().proxy, expected);
    EXPECT_FALSE(dialog.CookiesChanged());
}

TEST_F(SettingsDialogTest, OpensWithTheCurrentSettingsAndGivesBackTheChangedOnes) {
    NetworkPreferences current;
    current.proxy = {ProxySetting::Mode::Address, "http://127.0.0.1:3128"};
    current.requestLimitSeconds = 30;
    current.pageLimitSeconds = 90;

    // Cancel gives back what it was opened with, whatever was changed.
    SettingsDialog& cancelled = Open(current);
    Click("proxyNone");
    Find<QSpinBox>("requestLimit")->setValue(5);
    PressCancel();
    EXPECT_NE(cancelled.result(), QDialog::Accepted);
    EXPECT_EQ(cancelled.Network(), current);

    SettingsDialog& dialog = Open(current);
    EXPECT_TRUE(Find<QRadioButton>("proxyAddress")->isChecked());
    EXPECT_EQ(Find<QLineEdit>("proxyAddressEdit")->text(), "http://127.0.0.1:3128");
    auto* request = Find<QSpinBox>("requestLimit");
    auto* page = Find<QSpinBox>("pageLimit");
    EXPECT_EQ(request->value(), 30);
    EXPECT_EQ(page->value(), 90);

    Click("proxyNone");
    EXPECT_FALSE(Find<QLineEdit>("proxyAddressEdit")->isEnabled());
    Type(request, "45");
    // 0 is the built-in limit, shown as such.
    page->setValue(0);
    EXPECT_EQ(page->text(), QString::fromUtf8("默认"));
    PressOk();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    NetworkPreferences expected;
    expected.proxy.mode = ProxySetting::Mode::None;
    expected.requestLimitSeconds = 45;
    EXPECT_EQ(dialog.Network(), expected);

    // The round trip through the preferences file and back into the dialog.
    Preferences preferences;
    preferences.network = dialog.Network();
    ASSERT_EQ(SavePreferences(preferences), QString());
    Open(LoadPreferences().preferences.network);
    EXPECT_TRUE(Find<QRadioButton>("proxyNone")->isChecked());
    EXPECT_EQ(Find<QSpinBox>("requestLimit")->value(), 45);
    EXPECT_EQ(Find<QSpinBox>("pageLimit")->value(), 0);
}

// The certificate authority trusted besides the system's: shown as stored, a file that is not
// there keeps the dialog open, one that is comes back in the settings and reaches the requests.
TEST_F(SettingsDialogTest, ACertificateAuthorityFileIsCheckedAndGivenBack) {
    NetworkPreferences current;
    current.caCertFile = files_.filePath("old-ca.pem");
    SettingsDialog& dialog = Open(current);
    auto* edit = Find<QLineEdit>("caCertEdit");
    EXPECT_EQ(edit->text(), current.caCertFile);
    // The stored file has gone meanwhile.
    PressOk();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(Find<QLabel>("caCertError")->text().contains(current.caCertFile));

    const QString authority = files_.filePath("ca.pem");
    QFile file(authority);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("-----BEGIN CERTIFICATE-----\n");
    file.close();
    Type(edit, authority);
    EXPECT_TRUE(Find<QLabel>("caCertError")->text().isEmpty());
    PressOk();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Network().caCertFile, authority);
    const RequestSettings applied = ApplyNetworkPreferences(dialog.Network(), {}, nullptr);
    EXPECT_EQ(applied.network.caCertFile, QFile::encodeName(authority).toStdString());

    // Emptied: the system's authorities only.
    SettingsDialog& emptied = Open(dialog.Network());
    Type(Find<QLineEdit>("caCertEdit"), "");
    PressOk();
    ASSERT_EQ(emptied.result(), QDialog::Accepted);
    EXPECT_EQ(emptied.Network().caCertFile, QString());
}

TEST_F(SettingsDialogTest, AnImportedCookiesFileIsStoredOnOkOnlyAndReadableByTheUserAlone) {
    const QString path =
        WriteCookiesTxt(QByteArray("# Netscape HTTP Cookie File\n"
                                   ".example\tTRUE\t/\tFALSE\t0\tPDDAccessToken\t") +
                        kSecret +
                        "\n#HttpOnly_.example\tTRUE\t/\tTRUE\t0\tpdd_user_id\t77\n"
                        ".example\tTRUE\t/\tFALSE\t1\told\tgone\n");
    int asked = 0;
    SetCookieFileChooser([&](QWidget*) {
        ++asked;
        return path;
    });

    SettingsDialog& first = Open();
    EXPECT_EQ(Status(), QString::fromUtf8("没有保存 Cookie"));
    Click("cookieImport");
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(Status().contains(QString::fromUtf8("已读取 2 个 Cookie")))
        << Status().toStdString();
    EXPECT_TRUE(Status().contains(QString::fromUtf8("1 个已过期")));
    EXPECT_FALSE(Status().contains(kSecret));
    // Nothing is stored before OK, and nothing at all after Cancel.
    EXPECT_FALSE(QFileInfo::exists(SignInCookiesPath()));
    PressCancel();
    EXPECT_FALSE(first.CookiesChanged());
    EXPECT_FALSE(QFileInfo::exists(SignInCookiesPath()));

    SettingsDialog& dialog = Open();
    Click("cookieImport");
    PressOk();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.CookiesChanged());
    EXPECT_EQ(Permissions(SignInCookiesPath()), 0600u);
    const LoadedSignIn stored = LoadStoredSignInCookies();
    ASSERT_TRUE(stored.cookies);
    EXPECT_EQ(stored.cookies->HeaderFor("mobile.example", "/", true),
              std::string("PDDAccessToken=") + kSecret + "; pdd_user_id=77");

    // The next time the dialog tells how many are stored; 清除 removes them on OK.
    SettingsDialog& again = Open();
    EXPECT_EQ(Status(), QString::fromUtf8("已保存 2 个 Cookie"));
    Click("cookieClear");
    EXPECT_TRUE(QFileInfo::exists(SignInCookiesPath()));
    PressOk();
    EXPECT_TRUE(again.CookiesChanged());
    EXPECT_FALSE(QFileInfo::exists(SignInCookiesPath()));
}

TEST_F(SettingsDialogTest, CookiesThatCannotBeReadAreToldByLineAndNeverByValue) {
    const QString path = WriteCookiesTxt(
        QByteArray("# Netscape HTTP Cookie File\n.example\tTRUE\t/\tFALSE\tlater\tsid\t") +
        kSecret + "\n");
    SetCookieFileChooser([&](QWidget*) { return path; });
    Open();
    Click("cookieImport");
    EXPECT_TRUE(Status().contains(QString::fromUtf8("第 2 行"))) << Status().toStdString();
    EXPECT_FALSE(Status().contains(kSecret));

    // A pasted text that is no Cookie header stays in the box to be put right.
    auto* box = Find<QPlainTextEdit>("cookiePasteBox");
    Type(box, QString("sid ") + kSecret);
    Click("cookieUsePasted");
    EXPECT_TRUE(Status().contains(QString::fromUtf8("无法使用"))) << Status().toStdString();
    EXPECT_FALSE(Status().contains(kSecret));
    EXPECT_FALSE(box->toPlainText().isEmpty());

    // A cancelled file dialog changes nothing.
    SetCookieFileChooser([](QWidget*) { return QString(); });
    const QString before = Status();
    Click("cookieImport");
    EXPECT_EQ(Status(), before);
    PressOk();
    EXPECT_FALSE(dialog_->CookiesChanged());
    EXPECT_FALSE(QFileInfo::exists(SignInCookiesPath()));
}

TEST_F(SettingsDialogTest, APastedCookieHeaderIsTakenOutOfTheBoxAndStoredOnOk) {
    SettingsDialog& dialog = Open();
    auto* box = Find<QPlainTextEdit>("cookiePasteBox");
    Type(box, QString("Cookie: PDDAccessToken=") + kSecret + "; pdd_user_id=77");
    Click("cookieUsePasted");
    EXPECT_TRUE(Status().contains(QString::fromUtf8("已读取 2 个 Cookie")))
        << Status().toStdString();
    EXPECT_TRUE(box->toPlainText().isEmpty());
    PressOk();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.CookiesChanged());
    EXPECT_EQ(Permissions(SignInCookiesPath()), 0600u);
    const LoadedSignIn stored = LoadStoredSignInCookies();
    ASSERT_TRUE(stored.cookies);
    EXPECT_EQ(stored.cookies->form, SignInCookies::Form::Header);
    EXPECT_EQ(stored.cookies->cookies.size(), 2u);
}

}  // namespace
}  // namespace vantrel
