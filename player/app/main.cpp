// vistrelPlayer: plays MP4/3GP files, raw YUV files and RTSP/SDP streams.
#include "platform/forms/FileChooser.h"
#include "platform/log/Log.h"
#include "platform/sound/SoundLibraryLog.h"
#include "platform/system/Prompter.h"
#include "platform/system/Registry.h"
#include "platform/system/SoundServers.h"
#include "player/app/CommandLine.h"
#include "player/app/PlayerShell.h"
#include "player/render/CDDrawRenderer.h"

#include <QApplication>
#include <QSocketNotifier>

#include <clocale>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onTerminate(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[0], &byte, 1);
}

} // namespace

int main(int argc, char** argv)
{
    // Before anything loads a sound library: a sound server that is not there is never started
    // or waited for.
    const auto soundServers = sys::preventSoundServerStart();
    // PortAudio probes ALSA and JACK at every initialisation, and they print what they miss:
    // that goes into our log, and the engine says once in its own words when there is no sound.
    sound::routeSoundLibraryLog(lcMedia());
    QApplication app(argc, argv);
    // Numbers in text always in the C locale, whatever Qt took from the environment.
    std::setlocale(LC_NUMERIC, "C");
    // OpenGL is asked for once, here on the GUI thread: renderers never wait for this thread.
    const bool openGL = CDDrawRenderer::probeOpenGL();
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    // The renderer the command line asks for is known before the first window shows.
    const bool directX = parseCommandLine(args).directX.value_or(1) != 0;
    // One settings file, whichever name the program was started by.
    sys::IniRegistry registry(QStringLiteral("vistrelPlayer"));
    sys::QtPrompter prompter;
    forms::QtFileChooser files;
    PlayerShell shell(PlayerServices{registry, prompter, files});
    if (!shell.initInstance(openGL && directX))
        return 0;
    prompter.setParent(nullptr);
    int exitCode = 0;
    QObject::connect(&shell, &PlayerShell::finished, &app, [&](int code) {
        exitCode = code;
        QApplication::exit(code);
    });
    // The save also runs when the session ends the program without closing its window.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &shell, [&] { shell.teardown(); });
    // A session that ends the program by signal still gets the recent list saved.
    QSocketNotifier* terminate = nullptr;
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) == 0) {
        terminate = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, &app);
        QObject::connect(terminate, &QSocketNotifier::activated, &shell, [&] {
            char byte;
            [[maybe_unused]] const ssize_t n = ::read(signalPipe[1], &byte, 1);
            shell.teardown();
        });
        struct sigaction action = {};
        action.sa_handler = onTerminate;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGHUP, &action, nullptr);
    }
    shell.start(args);
    if (shell.isTornDown())
        return exitCode;
    const int code = app.exec();
    return exitCode ? exitCode : code;
}
