#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

#include "app/Controls.h"
#include "app/Handlers.h"
#include "app/MainWindow.h"

namespace vantrel {

void OpenAddress(MainWindow& window, const GbkText& address) {
    const QString text = ToQString(address);
    if (QDesktopServices::openUrl(QUrl(text, QUrl::TolerantMode))) return;
    // No handler took it: the user can still paste it where it opens.
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
    window.ShowStatus(
        QString::fromUtf8("无法打开链接（本机没有能打开它的程序），地址已复制到剪贴板：") + text);
}

// The desktop hands a link of the messaging client's own scheme to the client registered for it.
void OpenSupportLink(MainWindow& window, const GbkText& link) { OpenAddress(window, link); }

}  // namespace vantrel
