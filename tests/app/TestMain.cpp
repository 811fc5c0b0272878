// The main of the GUI test program: a QApplication on the offscreen platform, every marketplace
// host and the maker's site on a local imitation.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <cstdlib>
#include <memory>

#include "AppTestSupport.h"
#include "support/SimTestMain.h"
#include "text/CodePage.h"

namespace vantrel::test {

namespace {
std::unique_ptr<vantrel::sim::MarketSim> sim;
}  // namespace

vantrel::sim::MarketSim* Sim() { return sim.get(); }

Hosts SimHosts() {
    const GbkText host = sim ? sim->HostAndPort() : GbkText();
    return {.search = host, .operation = host, .mobile = host, .maker = host};
}

AnalysisContext SimWindowContext(AnalysisLimits limits) {
    AnalysisContext context;
    context.hosts = SimHosts();
    context.limits = limits;
    // The imitation is on loopback: a proxy from the tester's environment must not get it.
    context.network.proxy.mode = ProxySetting::Mode::None;
    return context;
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
    return vantrel::test::RunAllTestsOnSim<QApplication>(argc, argv, vantrel::test::sim);
}
