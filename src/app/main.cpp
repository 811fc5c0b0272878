#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QTimer>
#include <cstdio>
#include <string>

#include "app/Handlers.h"
#include "app/MainWindow.h"
#include "app/Startup.h"
#include "app/Translations.h"
#include "market/Analysis.h"
#include "market/Hosts.h"
#include "vantrel/Version.h"

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName("Vantrel");
    QCoreApplication::setApplicationVersion(QString::fromUtf8(
        vantrel::kVersion.data(), static_cast<qsizetype>(vantrel::kVersion.size())));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Promotion placements of marketplace keywords and categories, in a window.\n"
        "The same analyses without a window: vantrel-cli.");
    // "-reverse" is one of Qt's options, not -r -e -v ...
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption search(
        QStringLiteral("search"),
        QString::fromUtf8("Runs the keyword analysis of KEYWORD once the "
                          "window is shown."),
        QStringLiteral("KEYWORD"));
    parser.addOption(search);

    // --help and --version are answered before the window's application object connects to a
    // display, so they work without one. Qt's own options are left to QApplication.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    parser.parse(arguments);
    if (parser.isSet(help) || parser.isSet(version)) {
        QCoreApplication information(argc, argv);
        parser.process(information);  // prints and ends the process
    }

    // The hosts are read once, here, and checked before anything is shown; the window is handed
    // them.
    vantrel::AnalysisContext context;
    std::string hostError;
    if (!vantrel::ReadHostsFromEnvironment(&context.hosts, &hostError)) {
        std::fprintf(stderr, "vantrel: %s\n", hostError.c_str());
        return 2;
    }

    QApplication app(argc, argv);
    // Qt's options are taken by now: anything left that is unknown is a usage error.
    parser.process(app);
    QGuiApplication::setDesktopFileName(VANTREL_APP_ID);
    // Qt's own buttons and dialogs speak the window's language.
    vantrel::InstallChineseTranslations(app);
    // The installed icon from the theme; the copy built into the program when run uninstalled.
    QIcon builtIn;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        builtIn.addFile(QStringLiteral(":/icons/vantrel-%1.png").arg(size), QSize(size, size));
    }
    QApplication::setWindowIcon(QIcon::fromTheme(VANTREL_APP_ID, builtIn));
    const QString firstKeyword = parser.value(search);
    return vantrel::RunProgram(app, context, [&firstKeyword](vantrel::MainWindow& window) {
        window.RememberSettings();
        vantrel::OnMainWindowCreated(window);
        if (!firstKeyword.isEmpty()) {
            // Queued: it runs once the window is shown.
            QTimer::singleShot(0, &window,
                               [&window, firstKeyword] { window.SearchFor(firstKeyword); });
        }
    });
}
