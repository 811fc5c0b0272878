#pragma once
// The network settings dialog: the proxy, the sign-in cookies, the time limits and a certificate
// authority trusted besides the system's.
//
// Open it with the current network preferences; once it is accepted, Network() holds the
// chosen settings for the caller to keep (SavePreferences) and apply (ApplyNetworkPreferences).
// Cookies are different: the dialog stores or removes the cookie file itself when OK is pressed,
// and CookiesChanged() tells the caller to read them anew (LoadStoredSignInCookies). Cancel
// leaves everything as it was. Every control has an objectName, so tests find them by name.

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

#include "app/Preferences.h"
#include "web/Network.h"

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QSpinBox;
class QWidget;

namespace vantrel {

// Asks which cookies.txt to import; an empty path means the user cancelled. Tests replace the
// file dialog with their own function; an empty function puts the file dialog back.
using CookieFileChooser = std::function<QString(QWidget* parent)>;
void SetCookieFileChooser(CookieFileChooser chooser);

class SettingsDialog : public QDialog {
    Q_OBJECT

public:
    explicit SettingsDialog(const NetworkPreferences& current, QWidget* parent = nullptr);

    // The settings chosen; the ones the dialog opened with until it is accepted.
    const NetworkPreferences& Network() const { return result_; }
    // Whether OK stored new cookies or removed the stored ones.
    bool CookiesChanged() const { return cookiesChanged_; }

    // Checks the proxy address and stores the cookies; stays open with the reason shown when
    // either fails.
    void accept() override;

private:
    void ImportCookiesFile();
    void ImportCookiesFrom(const QString& path);
    void UsePastedCookies();
    void ClearCookies();
    void ShowStoredCookies();
    void UpdateAddressBox();

    QRadioButton* systemProxy_ = nullptr;
    QRadioButton* noProxy_ = nullptr;
    QRadioButton* addressProxy_ = nullptr;
    QLineEdit* address_ = nullptr;
    QLabel* proxyError_ = nullptr;
    QLabel* cookieStatus_ = nullptr;
    QPlainTextEdit* pasteBox_ = nullptr;
    QSpinBox* requestLimit_ = nullptr;
    QSpinBox* pageLimit_ = nullptr;
    QLineEdit* caCertFile_ = nullptr;
    QLabel* caCertError_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;

    NetworkPreferences result_;
    // Cookies read in the dialog, stored on OK; or the stored ones to be removed on OK.
    std::optional<SignInCookies> pendingCookies_;
    bool clearCookies_ = false;
    bool cookiesChanged_ = false;
};

}  // namespace vantrel
