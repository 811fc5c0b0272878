#pragma once
// What the window remembers between runs, in an INI file in the user's config folder
// ($XDG_CONFIG_HOME/vantrel/vantrel.conf), and the sign-in cookies in a file of their own beside
// it. A file that cannot be read never stops the program: its values are taken as defaults and
// the caller is handed a one-line message to show.

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

#include "market/Analysis.h"
#include "web/Network.h"

namespace vantrel {

// The part of the preferences the network settings dialog edits.
struct NetworkPreferences {
    ProxySetting proxy;
    // Seconds; 0 means the built-in default. The per-request limit bounds the first request of
    // an analysis and a goods page that sends no data; the goods-page limit bounds a goods page
    // as a whole.
    int requestLimitSeconds = 0;
    int pageLimitSeconds = 0;
    // A PEM file of certificate authorities trusted besides the system's; empty: none.
    QString caCertFile;

    bool operator==(const NetworkPreferences&) const = default;
};

// The largest time limit taken, in seconds (the command line's --timeout has the same bound).
constexpr int kLongestLimitSeconds = 3600;

// Texts are UTF-8 QStrings; the window's GbkText converts with ToQString / ToGbkText.
struct Preferences {
    QString batchKeywords;  // the batch keyword list as the box holds it
    QString locateId;
    QString lastKeyword;
    QByteArray windowGeometry;  // QWidget::saveGeometry; empty: the default place and size
    // Column widths of the search and the category result lists; empty: the layout's widths.
    std::vector<int> searchColumnWidths;
    std::vector<int> categoryColumnWidths;
    int activeTab = 0;  // never negative; the caller clamps it to the tabs it has
    QString exportFolder;
    NetworkPreferences network;
    QString historyPath;  // empty: the default place
    bool recordHistory = true;

    bool operator==(const Preferences&) const = default;
};

// The folder of the user's settings: $XDG_CONFIG_HOME/vantrel (~/.config/vantrel without it).
// Read from the environment on every call.
QString ConfigFolder();
// ConfigFolder()/vantrel.conf.
QString PreferencesPath();
// ConfigFolder()/signin-cookies.
QString SignInCookiesPath();

struct LoadedPreferences {
    Preferences preferences;
    QString message;  // empty when the file was read or there was none
};

// The preferences from PreferencesPath(). A missing file gives the defaults silently; a file
// that cannot be read (not an INI file, a folder in its place, no permission) gives the
// defaults and a message naming the file. An item whose value is out of range keeps its default
// while the others are taken.
LoadedPreferences LoadPreferences();
// Writes every item to PreferencesPath(), creating the folder; readable by the user alone, as
// a proxy address may hold a password. Returns an empty text, or a message when that failed.
QString SavePreferences(const Preferences& preferences);

struct LoadedSignIn {
    std::shared_ptr<const SignInCookies> cookies;  // null: none stored or none readable
    QString message;  // why a stored file could not be used; never a cookie's value
};

// The cookies stored at SignInCookiesPath(); no file gives none and no message.
LoadedSignIn LoadStoredSignInCookies();
// Stores the cookies at SignInCookiesPath() with the permissions 0600, creating the folder.
// Returns an empty text, or a message naming no cookie.
QString StoreSignInCookiesFile(const SignInCookies& cookies);
// Removes the stored cookies; no file is no failure. Returns an empty text or a message.
QString RemoveStoredSignInCookies();

// A reason from the network layer (ParseProxySetting, ParseSignInCookies, StoreSignInCookies)
// in Chinese, its line number kept; a reason it does not know stays as it is.
QString ChineseReason(const std::string& reason);

// What the requests of an analysis run with.
struct RequestSettings {
    NetworkSettings network;
    AnalysisLimits limits;
};

// The proxy and time limits of the preferences over `defaults` (a limit of 0 keeps the
// default's; the pause between a keyword's search and its pages is always the default's), with
// the sign-in cookies given.
RequestSettings ApplyNetworkPreferences(const NetworkPreferences& preferences,
                                        const AnalysisLimits& defaults,
                                        std::shared_ptr<const SignInCookies> signIn);

}  // namespace vantrel
