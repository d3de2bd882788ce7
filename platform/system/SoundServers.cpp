/*
 * Keeps sound servers from starting on demand. JACK is held back through its environment variable.
 * PulseAudio is held back by pointing PULSE_CLIENTCONFIG at a per-process file that includes the
 * user's own client configuration and then adds autospawn = no. The user's original setting is
 * kept in a separate variable so that processes started later still see it. The returned guard
 * deletes the file when it is destroyed.
 */
#include "platform/system/SoundServers.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <unistd.h>

namespace sys {

namespace {

void includeWithDotD(QByteArray& text, const QString& file)
{
    text += ".include " + QFile::encodeName(file) + "\n";
    // libpulse reads the file's .d folder after it (names in order); a file of ours has none.
    const QDir dotD(file + QStringLiteral(".d"));
    for (const QString& name : dotD.entryList({QStringLiteral("*.conf")}, QDir::Files, QDir::Name))
        text += ".include " + QFile::encodeName(dotD.filePath(name)) + "\n";
}

} // namespace

QByteArray pulseClientConfig(const QString& userClientConfig, const QString& xdgConfigHome, const QString& home)
{
    QByteArray text = "# Made by the program at its start: the client configuration it would have read, without\n"
                      "# starting a server.\n";
    // This picks the file libpulse would read: the user's explicit file first, then
    // pulse/client.conf under $XDG_CONFIG_HOME or ~/.config if that file exists, else the system
    // file.
    QString file = userClientConfig;
    if (file.isEmpty()) {
        const QString configHome = !xdgConfigHome.isEmpty() ? xdgConfigHome
                                   : !home.isEmpty()         ? home + QStringLiteral("/.config")
                                                             : QString();
        const QString user = configHome.isEmpty() ? QString() : configHome + QStringLiteral("/pulse/client.conf");
        file = !user.isEmpty() && QFileInfo(user).isFile() ? user : QStringLiteral("/etc/pulse/client.conf");
    }
    if (QFileInfo(file).isFile())
        includeWithDotD(text, file);
    // This line comes after the includes, so it is the last autospawn setting read.
    text += "autospawn = no\n";
    return text;
}

SoundServerGuard::~SoundServerGuard()
{
    if (!path_.isEmpty())
        QFile::remove(path_);
}

std::unique_ptr<SoundServerGuard> preventSoundServerStart(const QString& runtimeDir)
{
    if (!std::getenv("JACK_NO_START_SERVER"))
        ::setenv("JACK_NO_START_SERVER", "1", 1);
    std::unique_ptr<SoundServerGuard> guard(new SoundServerGuard);
    // A program we start inherits our file, which may be gone before it: it reads what the
    // user had set instead.
    static const char kUsersOwn[] = "ZU_USER_PULSE_CLIENTCONFIG";
    // The variable is set only when absent, so a child we start keeps the user's value rather than
    // our file. An empty value means the user had none.
    if (!qEnvironmentVariableIsSet(kUsersOwn))
        ::setenv(kUsersOwn, qgetenv("PULSE_CLIENTCONFIG").constData(), 1);
    const QString users = QString::fromLocal8Bit(qgetenv(kUsersOwn));
    const QByteArray conf = pulseClientConfig(users, QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")),
                                              QString::fromLocal8Bit(qgetenv("HOME")));
    QString dir = runtimeDir;
    if (dir.isEmpty())
        dir = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    // The temp folder is used when no runtime folder is given or the folder cannot be written.
    if (dir.isEmpty() || !QFileInfo(dir).isWritable())
        dir = QDir::tempPath();
    // One file per process: two programs of one user may start at once.
    const QString path = dir + QStringLiteral("/zu-pulse-client-%1.conf").arg(::getpid());
    QFile out(path);
    // A failed or short write removes the partial file and returns a guard with no path, leaving
    // PULSE_CLIENTCONFIG unchanged.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(conf) != conf.size() || !out.flush()) {
        out.remove();
        return guard;
    }
    out.close();
    guard->path_ = path;
    ::setenv("PULSE_CLIENTCONFIG", QFile::encodeName(path).constData(), 1);
    return guard;
}

} // namespace sys
