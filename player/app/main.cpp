// vistrelPlayer: plays MP4/3GP files, raw YUV files and RTSP/SDP streams.
#include "platform/forms/FileChooser.h"
#include "platform/system/Prompter.h"
#include "platform/system/Registry.h"
#include "player/app/PlayerShell.h"

#include <QApplication>

#include <clocale>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Numbers in text always in the C locale, whatever Qt took from the environment.
    std::setlocale(LC_NUMERIC, "C");
    // One settings file, whichever name the program was started by.
    sys::IniRegistry registry(QStringLiteral("vistrelPlayer"));
    sys::QtPrompter prompter;
    forms::QtFileChooser files;
    PlayerShell shell(PlayerServices{registry, prompter, files});
    if (!shell.initInstance())
        return 0;
    prompter.setParent(nullptr);
    int exitCode = 0;
    QObject::connect(&shell, &PlayerShell::finished, &app, [&](int code) {
        exitCode = code;
        QApplication::exit(code);
    });
    // The save also runs when the session ends the program without closing its window.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &shell, [&] { shell.teardown(); });
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    shell.start(args);
    if (shell.isTornDown())
        return exitCode;
    const int code = app.exec();
    return exitCode ? exitCode : code;
}
