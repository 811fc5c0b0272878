#include <QApplication>

#include "app/Handlers.h"
#include "app/Startup.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Vantrel");
    return vantrel::RunProgram(app, vantrel::OnMainWindowCreated);
}
