#include <QApplication>

#include "app/Handlers.h"
#include "app/Startup.h"
#include "market/Analysis.h"
#include "market/Hosts.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Vantrel");
    vantrel::AnalysisContext context;
    context.hosts = vantrel::HostsFromEnvironment();
    return vantrel::RunProgram(app, context, vantrel::OnMainWindowCreated);
}
