// The main of the GUI test program: a QApplication on the offscreen platform, every marketplace
// host and the maker's site on a local imitation.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <cstdlib>
#include <memory>

#include "AppTestSupport.h"
#include "text/CodePage.h"

#ifdef VANTREL_HAVE_MARKET_SIM
#include "MarketSim.h"
#include "web/Hosts.h"
#endif

namespace vantrel::test {

namespace {
#ifdef VANTREL_HAVE_MARKET_SIM
std::unique_ptr<vantrel::sim::MarketSim> sim;
#endif
}  // namespace

vantrel::sim::MarketSim* Sim() {
#ifdef VANTREL_HAVE_MARKET_SIM
    return sim.get();
#else
    return nullptr;
#endif
}

QString OutputDir() {
    const QString dir = QStringLiteral(VANTREL_TEST_OUTPUT_DIR "/output");
    QDir().mkpath(dir);
    return dir;
}

GbkText Gbk(const char* utf8) { return Utf8ToGbk(utf8); }

OpenedUrls::OpenedUrls(QStringList schemes) : schemes_(std::move(schemes)) {
    for (const QString& scheme : schemes_) QDesktopServices::setUrlHandler(scheme, this, "Open");
}

OpenedUrls::~OpenedUrls() {
    for (const QString& scheme : schemes_) QDesktopServices::unsetUrlHandler(scheme);
}

}  // namespace vantrel::test

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

    // Host names are read once, on first use: they must point here before any test runs.
    std::string host = "127.0.0.1:9";  // nothing listens there: a refused connection at once
#ifdef VANTREL_HAVE_MARKET_SIM
    vantrel::test::sim = std::make_unique<vantrel::sim::MarketSim>();
    if (vantrel::test::sim->Start()) host = vantrel::test::sim->HostAndPort();
#endif
    for (const char* name : vantrel::kHostVariables) setenv(name, host.c_str(), 1);

    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
#ifdef VANTREL_HAVE_MARKET_SIM
    if (vantrel::test::sim) vantrel::test::sim->Stop();
    vantrel::test::sim.reset();
#endif
    return result;
}
