#include "app/Preferences.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vantrel {
namespace {

// Keys of the INI file. Renaming one loses what users have stored under it.
constexpr char kBatchKeywords[] = "search/batchKeywords";
constexpr char kLocateId[] = "search/locateId";
constexpr char kLastKeyword[] = "search/lastKeyword";
constexpr char kGeometry[] = "window/geometry";
constexpr char kSearchColumns[] = "window/searchColumnWidths";
constexpr char kCategoryColumns[] = "window/categoryColumnWidths";
constexpr char kActiveTab[] = "window/activeTab";
constexpr char kExportFolder[] = "export/folder";
constexpr char kProxy[] = "network/proxy";
constexpr char kRequestLimit[] = "network/requestLimitSeconds";
constexpr char kPageLimit[] = "network/pageLimitSeconds";
constexpr char kCaCertFile[] = "network/caCertFile";
constexpr char kHistoryPath[] = "history/path";
constexpr char kRecordHistory[] = "history/record";

constexpr int kWidestColumn = 10000;

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

std::string LocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Every missing folder up to `folder`, each made readable by its owner only: the settings may
// hold a proxy password, the folder the sign-in cookies.
bool MakePrivateFolders(const QString& folder) {
    QStringList missing;
    for (QString at = QDir::cleanPath(folder); !at.isEmpty() && !QFileInfo::exists(at);) {
        missing.prepend(at);
        const QString parent = QFileInfo(at).path();
        if (parent == at) break;
        at = parent;
    }
    for (const QString& path : missing) {
        QDir().mkdir(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return QFileInfo(folder).isDir();
}

// QSettings reads an unquoted value with commas as a list; a hand-edited text is put back
// together rather than lost.
QString ReadText(const QSettings& settings, const char* key) {
    const QVariant value = settings.value(key);
    if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(',');
    return value.toString();
}

// The number under key when it is a whole number within [low, high]; nullopt otherwise.
std::optional<int> ReadNumber(const QSettings& settings, const char* key, int low, int high) {
    if (!settings.contains(key)) return std::nullopt;
    bool ok = false;
    const int number = settings.value(key).toString().trimmed().toInt(&ok);
    if (!ok || number < low || number > high) return std::nullopt;
    return number;
}

// A list of widths is taken whole or not at all: a list with a gap would shift the columns.
std::vector<int> ReadWidths(const QSettings& settings, const char* key) {
    std::vector<int> widths;
    for (const QString& item : settings.value(key).toStringList()) {
        bool ok = false;
        const int width = item.trimmed().toInt(&ok);
        if (!ok || width < 0 || width > kWidestColumn) return {};
        widths.push_back(width);
    }
    return widths;
}

QStringList WidthList(const std::vector<int>& widths) {
    QStringList list;
    for (int width : widths) list << QString::number(width);
    return list;
}

QString ProxyText(const ProxySetting& proxy) {
    switch (proxy.mode) {
        case ProxySetting::Mode::None:
            return QStringLiteral("none");
        case ProxySetting::Mode::Address:
            return QString::fromStdString(proxy.address);
        case ProxySetting::Mode::System:
            break;
    }
    return QStringLiteral("system");
}

}  // namespace

QString ConfigFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/vantrel");
}

QString PreferencesPath() { return ConfigFolder() + QStringLiteral("/vantrel.conf"); }

QString SignInCookiesPath() { return ConfigFolder() + QStringLiteral("/signin-cookies"); }

LoadedPreferences LoadPreferences() {
    LoadedPreferences loaded;
    const QString path = PreferencesPath();
    if (!QFileInfo(path).exists()) return loaded;
    const QSettings settings(path, QSettings::IniFormat);
    // Sections are parsed when first read, and only then is a format error known.
    settings.allKeys();
    if (settings.status() != QSettings::NoError) {
        loaded.message = U("设置文件无法读取，已使用默认设置：") + path;
        return loaded;
    }

    Preferences& p = loaded.preferences;
    p.batchKeywords = ReadText(settings, kBatchKeywords);
    p.locateId = ReadText(settings, kLocateId);
    p.lastKeyword = ReadText(settings, kLastKeyword);
    if (const QVariant geometry = settings.value(kGeometry);
        geometry.typeId() == QMetaType::QByteArray) {
        p.windowGeometry = geometry.toByteArray();
    }
    p.searchColumnWidths = ReadWidths(settings, kSearchColumns);
    p.categoryColumnWidths = ReadWidths(settings, kCategoryColumns);
    p.activeTab =
        ReadNumber(settings, kActiveTab, 0, std::numeric_limits<int>::max()).value_or(p.activeTab);
    p.exportFolder = ReadText(settings, kExportFolder);

    if (settings.contains(kProxy)) {
        ProxySetting proxy;
        std::string reason;
        if (ParseProxySetting(ReadText(settings, kProxy).toStdString(), &proxy, &reason)) {
            p.network.proxy = proxy;
        }
    }
    p.network.requestLimitSeconds =
        ReadNumber(settings, kRequestLimit, 0, kLongestLimitSeconds).value_or(0);
    p.network.pageLimitSeconds =
        ReadNumber(settings, kPageLimit, 0, kLongestLimitSeconds).value_or(0);
    p.network.caCertFile = ReadText(settings, kCaCertFile);

    p.historyPath = ReadText(settings, kHistoryPath);
    const QString record = ReadText(settings, kRecordHistory).trimmed().toLower();
    if (record == QLatin1String("false")) p.recordHistory = false;
    return loaded;
}

QString SavePreferences(const Preferences& p) {
    const QString path = PreferencesPath();
    const QString failed = U("设置没有保存：") + path;
    if (!MakePrivateFolders(ConfigFolder())) return failed;
    // QSettings writes through QSaveFile, which follows a symbolic link at the path (writing its
    // target) and gives a new file the umask's permissions. So the settings go into a file of
    // our own, made beside it readable by the user alone, which is then renamed over the path:
    // a link there is replaced, never written through.
    std::string temporary = LocalPath(path) + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) return failed;
    close(fd);
    const QString written = QFile::decodeName(temporary.c_str());
    const auto discard = [&] {
        QFile::remove(written);
        QFile::remove(written + QStringLiteral(".lock"));
    };
    {
        QSettings settings(written, QSettings::IniFormat);
        // Whatever was there before, a broken file included, is replaced whole.
        settings.clear();
        settings.setValue(kBatchKeywords, p.batchKeywords);
        settings.setValue(kLocateId, p.locateId);
        settings.setValue(kLastKeyword, p.lastKeyword);
        if (!p.windowGeometry.isEmpty()) settings.setValue(kGeometry, p.windowGeometry);
        // An empty list would be written as an invalid value; no key reads back as empty.
        if (!p.searchColumnWidths.empty()) {
            settings.setValue(kSearchColumns, WidthList(p.searchColumnWidths));
        }
        if (!p.categoryColumnWidths.empty()) {
            settings.setValue(kCategoryColumns, WidthList(p.categoryColumnWidths));
        }
        settings.setValue(kActiveTab, p.activeTab);
        settings.setValue(kExportFolder, p.exportFolder);
        settings.setValue(kProxy, ProxyText(p.network.proxy));
        settings.setValue(kRequestLimit, p.network.requestLimitSeconds);
        settings.setValue(kPageLimit, p.network.pageLimitSeconds);
        settings.setValue(kCaCertFile, p.network.caCertFile);
        settings.setValue(kHistoryPath, p.historyPath);
        settings.setValue(kRecordHistory, p.recordHistory);
        settings.sync();
        if (settings.status() != QSettings::NoError) {
            discard();
            return failed;
        }
    }
    QFile::remove(written + QStringLiteral(".lock"));
    // A proxy address may carry a password.
    if (!QFile::setPermissions(written, QFile::ReadOwner | QFile::WriteOwner) ||
        std::rename(temporary.c_str(), LocalPath(path).c_str()) != 0) {
        discard();
        return failed;
    }
    return {};
}

LoadedSignIn LoadStoredSignInCookies() {
    LoadedSignIn loaded;
    const QString path = SignInCookiesPath();
    if (!QFileInfo(path).exists()) return loaded;
    CookieImport import = ReadSignInCookies(LocalPath(path));
    if (!import.error.empty()) {
        loaded.message =
            U("保存的登录 Cookie 无法使用（") + ChineseReason(import.error) + U("）：") + path;
        return loaded;
    }
    loaded.cookies = std::make_shared<const SignInCookies>(std::move(import.cookies));
    return loaded;
}

QString StoreSignInCookiesFile(const SignInCookies& cookies) {
    const QString path = SignInCookiesPath();
    if (!MakePrivateFolders(ConfigFolder())) return U("登录 Cookie 没有保存：") + path;
    std::string reason;
    if (!StoreSignInCookies(cookies, LocalPath(path), &reason)) {
        return U("登录 Cookie 没有保存（") + ChineseReason(reason) + U("）：") + path;
    }
    return {};
}

QString RemoveStoredSignInCookies() {
    const QString path = SignInCookiesPath();
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) return {};
    if (!QFile::remove(path)) return U("保存的登录 Cookie 无法清除：") + path;
    return {};
}

QString ChineseReason(const std::string& reason) {
    struct Known {
        std::string_view english;
        const char* chinese;
    };
    static constexpr Known kKnown[] = {
        {"the proxy must be none, system, http://HOST:PORT or socks5://HOST:PORT",
         "代理地址须以 http:// 或 socks5:// 开头，如 http://127.0.0.1:8080"},
        {"the proxy address cannot be read", "代理地址无法识别"},
        {"the proxy address is not SCHEME://HOST:PORT", "代理地址须为 协议://主机:端口，不带路径"},
        {"not the seven tab-separated fields of a cookies.txt line",
         "不是 cookies.txt 的七个以制表符分隔的字段"},
        {"the second and fourth fields must be TRUE or FALSE",
         "第二和第四个字段须为 TRUE 或 FALSE"},
        {"the expiry time is not a number", "过期时间不是数字"},
        {"the domain or the name is empty", "域名或名称为空"},
        {"the name or value holds a character a cookie cannot carry",
         "名称或值含有 Cookie 不能带的字符"},
        {"a name or value holds a character a cookie cannot carry",
         "名称或值含有 Cookie 不能带的字符"},
        {"expected name=value pairs separated by \";\"", "应为以分号分隔的 名称=值"},
        {"every cookie in it has expired", "其中的 Cookie 都已过期"},
        {"it holds no cookie", "其中没有 Cookie"},
        {"cannot be opened", "无法打开"},
        {"cannot be read", "无法读取"},
        {"cannot create a file beside it", "无法在同一文件夹中新建文件"},
        {"cannot be written", "无法写入"},
    };
    std::string_view rest = reason;
    QString line;
    // "line N: ..." from the cookie readers.
    if (rest.starts_with("line ")) {
        const size_t colon = rest.find(": ");
        if (colon != std::string_view::npos) {
            line = U("第 ") + QString::fromStdString(std::string(rest.substr(5, colon - 5))) +
                   U(" 行：");
            rest.remove_prefix(colon + 2);
        }
    }
    for (const Known& known : kKnown) {
        if (rest == known.english) return line + U(known.chinese);
    }
    return QString::fromStdString(reason);
}

RequestSettings ApplyNetworkPreferences(const NetworkPreferences& preferences,
                                        const AnalysisLimits& defaults,
                                        std::shared_ptr<const SignInCookies> signIn) {
    RequestSettings settings;
    settings.network.proxy = preferences.proxy;
    settings.network.signIn = std::move(signIn);
    settings.network.caCertFile = LocalPath(preferences.caCertFile);
    settings.limits = defaults;
    const int request = std::clamp(preferences.requestLimitSeconds, 0, kLongestLimitSeconds);
    const int page = std::clamp(preferences.pageLimitSeconds, 0, kLongestLimitSeconds);
    if (request > 0) {
        const std::chrono::milliseconds limit = std::chrono::seconds(request);
        settings.limits.firstRequest = limit;
        settings.limits.pageNoData = limit;
        // Without a page limit of its own a goods page still gets twice the per-request limit,
        // as on the command line, so a longer request limit is not cut short by the default.
        if (page == 0 && defaults.pageOverall.count() != 0) {
            settings.limits.pageOverall = std::max(defaults.pageOverall, 2 * limit);
        }
    }
    if (page > 0) settings.limits.pageOverall = std::chrono::seconds(page);
    return settings;
}

}  // namespace vantrel
