#include <QDesktopServices>
#include <QUrl>

#include "app/Controls.h"
#include "app/Handlers.h"

namespace vantrel {

void OpenAddress(const GbkText& address) {
    QDesktopServices::openUrl(QUrl(ToQString(address), QUrl::TolerantMode));
}

// The desktop hands a link of the messaging client's own scheme to the client registered for it.
void OpenSupportLink(const GbkText& link) { OpenAddress(link); }

}  // namespace vantrel
