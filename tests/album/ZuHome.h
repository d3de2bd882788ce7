#pragma once
// A home folder for running the real zu in tests: settings that point the version check at a
// closed local port, a silent sound device, and the environment that uses them.
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>

inline bool writeZuHome(const QString& home) {
    QDir().mkpath(home + "/config");
    QFile ini(home + "/config/zu.ini");
    QFile rc(home + "/.asoundrc");
    if (!ini.open(QIODevice::WriteOnly) || !rc.open(QIODevice::WriteOnly))
        return false;
    return ini.write("[HKEY_CURRENT_USER\\SOFTWARE\\Kelvo\\zu]\nVersionServer=http://127.0.0.1:9\n") > 0 &&
           rc.write("pcm.!default { type null }\n") > 0;
}

// The environment for zu under xvfb-run: the home above, no sound server, the real X platform.
inline QProcessEnvironment zuEnvironment(const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("PULSE_SERVER", "unix:/nonexistent");
    env.remove("QT_QPA_PLATFORM");
    return env;
}
