// What the window remembers between runs, the stored sign-in cookies, and how the network
// preferences become the settings of the requests. Every test has a config folder of its own.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AppTestSupport.h"
#include "app/Preferences.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;

// Points XDG_CONFIG_HOME at a fresh temporary folder for the test's length.
class ConfigHome : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(home_.IsValid()); }

    static void WriteFile(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    static QByteArray ReadFile(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static mode_t Permissions(const QString& path) {
        struct stat info {};
        if (::stat(QFile::encodeName(path).constData(), &info) != 0) return 0;
        return info.st_mode & 07777;
    }

    test::TemporaryConfigHome home_;
};

using PreferencesFile = ConfigHome;

TEST_F(PreferencesFile, LivesInTheVantrelFolderOfXdgConfigHome) {
    EXPECT_EQ(PreferencesPath(), home_.Path() + "/vantrel/vantrel.conf");
    EXPECT_EQ(SignInCookiesPath(), home_.Path() + "/vantrel/signin-cookies");
    const LoadedPreferences none = LoadPreferences();
    EXPECT_EQ(none.preferences, Preferences{});
    EXPECT_TRUE(none.message.isEmpty());
}

TEST_F(PreferencesFile, EveryItemComesBackAfterARestart) {
    // Texts the INI format gives meaning to (commas, "@", quotes, ";", "#", line breaks) are
    // among them: each must come back as it went in.
    const QString u8 = QString::fromUtf8("鞋子\r\n运动鞋, 男\r\n@Variant(x)\r\n\"引号\";#注释\r\n");
    QByteArray geometry("\x01\xd9\xd0\xcb\x00\x03\x00\x00\xff\x80", 10);
    ProxySetting socks;
    std::string reason;
    ASSERT_TRUE(ParseProxySetting("socks5://user:p%40ss@127.0.0.1:1080", &socks, &reason));

    const std::pair<const char*, std::function<void(Preferences&)>> items[] = {
        {"batch keywords", [&](Preferences& p) { p.batchKeywords = u8; }},
        {"locate id", [](Preferences& p) { p.locateId = "123456789012"; }},
        {"last keyword", [](Preferences& p) { p.lastKeyword = QString::fromUtf8(" 连衣裙,夏 "); }},
        {"window geometry", [&](Preferences& p) { p.windowGeometry = geometry; }},
        {"search columns",
         [](Preferences& p) {
             p.searchColumnWidths = {40, 0, 300, 75};
         }},
        {"one category column", [](Preferences& p) { p.categoryColumnWidths = {240}; }},
        {"active tab", [](Preferences& p) { p.activeTab = 2; }},
        {"export folder",
         [](Preferences& p) { p.exportFolder = QString::fromUtf8("/家/表格 a,b"); }},
        {"no proxy", [](Preferences& p) { p.network.proxy.mode = ProxySetting::Mode::None; }},
        {"proxy address", [&](Preferences& p) { p.network.proxy = socks; }},
        {"request limit", [](Preferences& p) { p.network.requestLimitSeconds = 25; }},
        {"page limit", [](Preferences& p) { p.network.pageLimitSeconds = 3600; }},
        {"certificate authority",
         [](Preferences& p) { p.network.caCertFile = QString::fromUtf8("/证书/ca, 1.pem"); }},
        {"history path", [](Preferences& p) { p.historyPath = QString::fromUtf8("/数据/h.db"); }},
        {"history off", [](Preferences& p) { p.recordHistory = false; }},
    };
    Preferences all;
    for (const auto& [name, set] : items) {
        SCOPED_TRACE(name);
        Preferences one;
        set(one);
        ASSERT_NE(one, Preferences{});
        ASSERT_EQ(SavePreferences(one), QString());
        const LoadedPreferences loaded = LoadPreferences();
        EXPECT_TRUE(loaded.message.isEmpty()) << loaded.message.toStdString();
        EXPECT_EQ(loaded.preferences, one);
        set(all);
    }
    ASSERT_EQ(SavePreferences(all), QString());
    EXPECT_EQ(LoadPreferences().preferences, all);
    // A proxy address may carry a password.
    EXPECT_EQ(Permissions(PreferencesPath()), 0600u);
    // Saving the defaults over it leaves nothing of the earlier values behind.
    ASSERT_EQ(SavePreferences(Preferences{}), QString());
    EXPECT_EQ(LoadPreferences().preferences, Preferences{});
}

// With a umask that keeps nothing back the folder and the files are still the user's alone, and
// a link planted where the settings go is replaced, its target left as it was.
TEST_F(PreferencesFile, FilesAreTheUsersAloneAndALinkIsNeverWrittenThrough) {
    const QString victim = home_.Path() + "/victim.txt";
    WriteFile(victim, "keep me\n");
    const mode_t mask = umask(0);
    Preferences p;
    p.network.proxy.mode = ProxySetting::Mode::None;
    ASSERT_EQ(SavePreferences(p), QString());
    EXPECT_EQ(Permissions(ConfigFolder()), 0700u);
    EXPECT_EQ(Permissions(PreferencesPath()), 0600u);
    ASSERT_TRUE(QFile::remove(PreferencesPath()));
    ASSERT_TRUE(QFile::link(victim, PreferencesPath()));
    ASSERT_EQ(SavePreferences(p), QString());
    EXPECT_EQ(StoreSignInCookiesFile(ParseSignInCookies("a=1").cookies), QString());
    umask(mask);
    EXPECT_EQ(ReadFile(victim), "keep me\n");
    EXPECT_FALSE(QFileInfo(PreferencesPath()).isSymLink());
    EXPECT_EQ(Permissions(PreferencesPath()), 0600u);
    EXPECT_EQ(Permissions(SignInCookiesPath()), 0600u);
    EXPECT_EQ(LoadPreferences().preferences, p);
    // Nothing is left beside them.
    EXPECT_EQ(QDir(ConfigFolder()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"signin-cookies", "vantrel.conf"}));
}

TEST_F(PreferencesFile, AnItemOutOfRangeKeepsItsDefaultAndTheOthersAreTaken) {
    WriteFile(PreferencesPath(),
              "[search]\n"
              "locateId=42\n"
              "[window]\n"
              "searchColumnWidths=40, -3, 80\n"
              "categoryColumnWidths=40, wide\n"
              "activeTab=-1\n"
              "geometry=not bytes\n"
              "[network]\n"
              "proxy=ftp://127.0.0.1:21\n"
              "requestLimitSeconds=99999\n"
              "pageLimitSeconds=ten\n"
              "[history]\n"
              "record=maybe\n"
              "path=/h.db\n");
    const LoadedPreferences loaded = LoadPreferences();
    EXPECT_TRUE(loaded.message.isEmpty());
    Preferences expected;
    expected.locateId = "42";
    expected.historyPath = "/h.db";
    EXPECT_EQ(loaded.preferences, expected);
}

TEST_F(PreferencesFile, AFileThatCannotBeReadGivesTheDefaultsAndAMessage) {
    QByteArray garbage;
    for (int i = 0; i < 300; ++i) garbage.append(static_cast<char>((i * 131 + 7) & 0xFF));
    struct Case {
        const char* name;
        std::function<void(const QString& path)> spoil;
        bool savable;  // whether a save afterwards puts a good file in its place
        bool unreadable = false;
    };
    const Case cases[] = {
        {"garbage bytes", [&](const QString& path) { WriteFile(path, garbage); }, true},
        {"a folder in its place", [](const QString& path) { QDir().mkpath(path); }, false},
        {"no permission",
         [](const QString& path) {
             WriteFile(path, "[search]\nlocateId=1\n");
             QFile::setPermissions(path, QFileDevice::Permissions());
         },
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = PreferencesPath();
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        QFile::remove(path);
        QDir(path).removeRecursively();
        c.spoil(path);
        if (c.unreadable && QFile(path).open(QIODevice::ReadOnly)) {
            // Run as root: a file without permissions is still readable.
            continue;
        }
        const LoadedPreferences loaded = LoadPreferences();
        EXPECT_EQ(loaded.preferences, Preferences{});
        EXPECT_TRUE(loaded.message.contains(QString::fromUtf8("无法读取")))
            << loaded.message.toStdString();
        EXPECT_TRUE(loaded.message.contains(path));
        EXPECT_FALSE(loaded.message.contains('\n'));

        Preferences mine;
        mine.locateId = "7";
        const QString saved = SavePreferences(mine);
        if (c.savable) {
            EXPECT_EQ(saved, QString());
            EXPECT_EQ(LoadPreferences().preferences, mine);
        } else {
            EXPECT_TRUE(saved.contains(path)) << saved.toStdString();
        }
    }
}

TEST_F(ConfigHome, StoredCookiesAreTheUsersAloneAndNoMessageShowsAValue) {
    CookieImport import = ParseSignInCookies("Cookie: PDDAccessToken=S3cr3tT0ken; pdd_user_id=77");
    ASSERT_EQ(import.error, "");
    ASSERT_EQ(StoreSignInCookiesFile(import.cookies), QString());
    EXPECT_EQ(Permissions(SignInCookiesPath()), 0600u);
    LoadedSignIn loaded = LoadStoredSignInCookies();
    EXPECT_TRUE(loaded.message.isEmpty());
    ASSERT_TRUE(loaded.cookies);
    ASSERT_EQ(loaded.cookies->cookies.size(), 2u);
    EXPECT_EQ(loaded.cookies->HeaderFor("mobile.example", "/", true),
              "PDDAccessToken=S3cr3tT0ken; pdd_user_id=77");
    // Stored apart from the preferences, never in them.
    ASSERT_EQ(SavePreferences(Preferences{}), QString());
    EXPECT_FALSE(ReadFile(PreferencesPath()).contains("S3cr3tT0ken"));

    // A stored file spoilt by hand: the message names the line, not what is on it.
    WriteFile(SignInCookiesPath(),
              "# Netscape HTTP Cookie File\n"
              ".example\tTRUE\t/\tFALSE\tsoon\tPDDAccessToken\tS3cr3tT0ken\n");
    loaded = LoadStoredSignInCookies();
    EXPECT_FALSE(loaded.cookies);
    EXPECT_TRUE(loaded.message.contains(QString::fromUtf8("第 2 行")))
        << loaded.message.toStdString();
    EXPECT_FALSE(loaded.message.contains("S3cr3tT0ken"));

    ASSERT_EQ(RemoveStoredSignInCookies(), QString());
    EXPECT_FALSE(QFileInfo::exists(SignInCookiesPath()));
    EXPECT_EQ(RemoveStoredSignInCookies(), QString());
    loaded = LoadStoredSignInCookies();
    EXPECT_FALSE(loaded.cookies);
    EXPECT_TRUE(loaded.message.isEmpty());

    // A config folder that cannot be made: the failure is told, still without a value.
    QDir(ConfigFolder()).removeRecursively();
    WriteFile(ConfigFolder(), "a file where the folder belongs");
    const QString failed = StoreSignInCookiesFile(import.cookies);
    EXPECT_FALSE(failed.isEmpty());
    EXPECT_FALSE(failed.contains("S3cr3tT0ken"));
}

TEST(NetworkReasons, EveryReasonTheNetworkLayerGivesIsToldInChinese) {
    std::vector<std::string> reasons;
    ProxySetting proxy;
    for (const char* text : {"ftp://127.0.0.1:21", "http://", "http://127.0.0.1:8080/path"}) {
        std::string reason;
        EXPECT_FALSE(ParseProxySetting(text, &proxy, &reason)) << text;
        reasons.push_back(reason);
    }
    for (const char* text :
         {"# Netscape HTTP Cookie File\n.a\tTRUE\t/\n", "# x\n.a\tYES\t/\tFALSE\t0\tn\tv\n",
          "# x\n.a\tTRUE\t/\tFALSE\tsoon\tn\tv\n", "# x\n\tTRUE\t/\tFALSE\t0\tn\tv\n",
          "# x\n.a\tTRUE\t/\tFALSE\t0\tn\tv\x01\n", "# x\n.a\tTRUE\t/\tFALSE\t1\tn\tv\n",
          "# only a comment\n", "novalue", "a=\x01"}) {
        reasons.push_back(ParseSignInCookies(text).error);
    }
    reasons.push_back(ReadSignInCookies("/nonexistent/cookies.txt").error);
    std::string reason;
    EXPECT_FALSE(StoreSignInCookies({}, "/nonexistent/signin-cookies", &reason));
    reasons.push_back(reason);
    for (const std::string& english : reasons) {
        SCOPED_TRACE(english);
        ASSERT_FALSE(english.empty());
        const QString chinese = ChineseReason(english);
        EXPECT_NE(chinese, QString::fromStdString(english));
        EXPECT_FALSE(chinese.contains("line ")) << chinese.toStdString();
    }
    EXPECT_EQ(ChineseReason("line 12: the expiry time is not a number"),
              QString::fromUtf8("第 12 行：过期时间不是数字"));
    EXPECT_EQ(ChineseReason("something new"), "something new");
}

TEST(NetworkPreferencesApplied, TimeLimitsReplaceTheDefaultsOnlyWhereGiven) {
    AnalysisLimits defaults;
    defaults.firstRequest = 60s;
    defaults.pageNoData = 50s;
    defaults.pageOverall = 120s;
    defaults.batchPause = 3s;
    struct Case {
        int request;
        int page;
        std::chrono::milliseconds pageOverallDefault;
        std::chrono::milliseconds first, noData, overall;
    };
    const Case cases[] = {
        {0, 0, 120s, 60s, 50s, 120s},
        {30, 0, 120s, 30s, 30s, 120s},
        // A longer request limit is not cut short by the default page limit.
        {90, 0, 120s, 90s, 90s, 180s},
        {0, 200, 120s, 60s, 50s, 200s},
        {30, 45, 120s, 30s, 30s, 45s},
        // No page limit by default stays none.
        {30, 0, 0s, 30s, 30s, 0s},
        // Out of range from a caller: taken as the bounds.
        {-5, 99999, 120s, 60s, 50s, 3600s},
    };
    auto cookies = std::make_shared<const SignInCookies>(ParseSignInCookies("a=1").cookies);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.request << " " << c.page);
        NetworkPreferences preferences;
        preferences.proxy.mode = ProxySetting::Mode::None;
        preferences.requestLimitSeconds = c.request;
        preferences.pageLimitSeconds = c.page;
        AnalysisLimits base = defaults;
        base.pageOverall = c.pageOverallDefault;
        const RequestSettings settings = ApplyNetworkPreferences(preferences, base, cookies);
        EXPECT_EQ(settings.limits.firstRequest, c.first);
        EXPECT_EQ(settings.limits.pageNoData, c.noData);
        EXPECT_EQ(settings.limits.pageOverall, c.overall);
        EXPECT_EQ(settings.limits.batchPause, 3s);
        EXPECT_EQ(settings.network.proxy, preferences.proxy);
        EXPECT_EQ(settings.network.signIn, cookies);
    }
}

}  // namespace
}  // namespace vantrel
