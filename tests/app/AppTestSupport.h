#pragma once
// Helpers shared by the GUI tests.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "text/GbkText.h"

namespace vantrel::sim {
class MarketSim;
}

namespace vantrel::test {

// The imitation marketplace every host points at for this test program; nullptr when the
// build has none.
vantrel::sim::MarketSim* Sim();

// A folder under the build tree for files the tests leave behind (screenshots).
QString OutputDir();

// UTF-8 source text as GBK.
GbkText Gbk(const char* utf8);

// Catches what the program opens with the desktop's default handler, per scheme, for as long
// as it exists.
class OpenedUrls : public QObject {
    Q_OBJECT

public:
    explicit OpenedUrls(QStringList schemes = {"http", "https"});
    ~OpenedUrls() override;
    QList<QUrl> urls;

public slots:
    void Open(const QUrl& url) { urls.append(url); }

private:
    QStringList schemes_;
};

}  // namespace vantrel::test
