#include "app/AppDelegate.h"
#include "app/CommandLine.h"
#include "app/EnginePortOption.h"
#include "app/QuitOnSignal.h"
#include "app/settings/QSettingsUserDefaults.h"
#include "platform/processes/ProcRunningCopies.h"
#include "platform/updater/Relaunch.h"

#include <QApplication>
#include <QTimer>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>

int main(int argc, char** argv) {
    // Before anything else: --help, --version and a wrong command line (a wrong engine port in the
    // environment too) end here, touching no display, settings or running copy. The arguments are kept
    // whole for an update's relaunch: the application object takes Qt's own out of argv.
    std::vector<std::string> arguments(argv + 1, argv + argc);
    const auto commandLine =
        quillmark::CommandLine::parse(arguments, std::getenv(quillmark::EnginePortOption::environmentVariable));
    if (const auto status = commandLine.answer(std::cout, std::cerr)) return *status;
    quillmark::Relaunch::keepArguments(std::move(arguments));

    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);  // a tray program: closing the meter window is not quitting
    int status = 0;
    {
        quillmark::AppDelegate::Options options;
        options.enginePort = commandLine.enginePort();
        // One settings location for the settings and for the copies asked to quit: those that share it.
        auto self = quillmark::ProcRunningCopies::thisProcess();
        quillmark::QSettingsUserDefaults defaults(quillmark::QSettingsUserDefaults::filePathIn(self.settingsLocation));
        options.defaults = &defaults;
        options.runningCopies = std::make_shared<quillmark::ProcRunningCopies>(std::move(self));
        quillmark::AppDelegate delegate(options);
        quillmark::QuitOnSignal quitOnSignal;
        // For tests: "--ignore-sigterm" makes a copy that refuses the quit request a newer copy sends.
        if (commandLine.ignoresSigterm()) std::signal(SIGTERM, SIG_IGN);
        QObject::connect(&app, &QCoreApplication::aboutToQuit, [&] { delegate.applicationWillTerminate(); });
        QTimer::singleShot(0, [&] { delegate.applicationDidFinishLaunching(); });
        status = app.exec();
    }
    // An AppImage that replaced itself starts again once everything above has shut down.
    quillmark::Relaunch::execIfRequested();
    return status;
}
