// pixmarsh: the desktop application. The window, its tray icon and its timer
// live until Exit; closing the window only puts it away. One program runs per
// user: a second launch hands its arguments to the first and ends.
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/app_icon.h"
#include "app/config_window.h"
#include "app/screenshot_mode.h"
#include "app/single_instance.h"

namespace {

const char* const kUsage =
    "Usage: pixmarsh [start]\n"
    "The unattended bulk image converter: its configuration window, tray icon and timer.\n"
    "\n"
    "  start      switch the timer on (also in a Pixmarsh that already runs)\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Runs from a terminal or a script: pixmarsh-cli --help.\n";

}  // namespace

int main(int argc, char** argv) {
    // Answered before the application exists: no display is needed for them.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Pixmarsh %s\n", pix::kVersionText);
            return 0;
        }
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(pix::kAppTitle);
    QApplication::setWindowIcon(pix::pixmarshIcon());
    // The window is hidden into the tray, not closed; only Exit ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    // The window's texts in the user's language when a translation is there:
    // beside the program in a build folder, in the data folder when installed.
    QTranslator own, qt;
    const QString exe = QApplication::applicationDirPath();
    for (const QString& folder : {exe + "/translations", exe + "/../share/pixmarsh/translations"})
        if (own.load(QLocale(), "pixmarsh", "_", folder)) {
            QApplication::installTranslator(&own);
            break;
        }
    if (qt.load(QLocale(), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qt);

    const QStringList args = QApplication::arguments();
    const bool screenshot = args.size() > 2 && args[1] == "--screenshot";
    const QString socket = pix::instanceSocketName();
    pix::SingleInstance instance;
    if (!screenshot) {
        if (pix::tellRunningInstance(socket, args.mid(1))) return 0;
        instance.listen(socket);  // without it the program still works, alone
    }

    pix::ConfigWindow form(pix::desktopEnvironment(), std::make_unique<pix::FormDialogs>());
    QObject::connect(&instance, &pix::SingleInstance::launched, &form,
                     [&form](const QStringList& other) { form.anotherLaunch(other); });
    form.startUp(args);
    form.showPlaced();
    if (screenshot) pix::takeScreenshots(form, args[2], args.value(3, "window"));
    return app.exec();
}
