#pragma once
// A home folder for running the real zu in tests: settings that point the version check at a
// closed local port, and the environment that uses them with the test's own silent sound
// set-up (tests/support/HermeticSound.h).
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include "tests/support/HermeticSound.h"

inline bool writeZuHome(const QString& home) {
    QDir().mkpath(home + "/config");
    QFile ini(home + "/config/zu.ini");
    if (!ini.open(QIODevice::WriteOnly))
        return false;
    return ini.write("[HKEY_CURRENT_USER\\SOFTWARE\\Kelvo\\zu]\nVersionServer=http://127.0.0.1:9\n") > 0;
}

// The environment for zu under xvfb-run: the home above, no sound server, the real X platform.
inline QProcessEnvironment zuEnvironment(const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/config");
    // ALSA's null device and nothing of the machine's; the files live in the home.
    for (const auto& [name, value] : testsound::makeSoundSetUp((home + "/sound").toStdString(), testsound::nullDevice()))
        env.insert(QString::fromStdString(name), QString::fromStdString(value));
    env.remove("QT_QPA_PLATFORM");
    return env;
}

// Starts zu at `zu` with that home on a virtual X server of its own; once its window is up the
// shell `steps` run, in which `shot NAME "$2"` saves the screen as shots/NAME.png, `$app` is
// zu's folder, `$main` its main window, `wait_for CMD...` runs CMD until it succeeds (at most a
// minute: a loaded machine is slow, a passing run never waits that long) and `box_has_keys`
// holds once a second window titled "zu" (a box of zu's) has the keyboard. zu is ended after the
// steps. The caller waits for `run` to finish.
inline void startZuScripted(QProcess& run, const QString& home, const QString& zu, const QString& steps,
                            const QString& shots) {
    const QString script =
        QStringLiteral("shot() { ffmpeg -loglevel error -y -f x11grab -video_size 1280x1024 -i \"$DISPLAY\" "
                       "-frames:v 1 \"$2/$1.png\"; }\n"
                       "wait_for() { i=0; until \"$@\" >/dev/null 2>&1; do i=$((i+1)); "
                       "if [ $i -ge 300 ]; then echo \"gave up waiting for: $*\" >&2; return 1; fi; sleep 0.2; done; }\n"
                       "box_has_keys() { f=$(xdotool getwindowfocus) && [ \"$f\" != \"$main\" ] && "
                       "[ $(xdotool search --onlyvisible --name '^zu$' | wc -l) -ge 2 ]; }\n"
                       "app=$(dirname \"$1\")\n"
                       "\"$1\" & zu=$!\n"
                       "for i in $(seq 600); do xdotool search --onlyvisible --name '^zu$' >/dev/null 2>&1 && break; "
                       "sleep 0.2; done\n"
                       "main=$(xdotool search --onlyvisible --name '^zu$' | head -n 1)\n") +
        steps + QStringLiteral("kill $zu\n");
    QDir().mkpath(shots);
    run.setProcessEnvironment(zuEnvironment(home));
    run.start("xvfb-run", {"-a", "-s", "-screen 0 1280x1024x24 -noreset -ardelay 30000 -arinterval 30000", "sh", "-c", script, "sh", zu, shots});
}
