#include "Launcher.h"

#include <QProcess>

namespace sys {

bool ProcessLauncher::start(const QStringList& argv, WindowStyle, const QString& workingDir) {
    if (argv.isEmpty())
        return false;
    // Window styles have no portable meaning for X11 programs; the program decides its own.
    return QProcess::startDetached(argv.first(), argv.mid(1), workingDir);
}

bool ProcessLauncher::open(const QString& fileOrUrl) {
    if (fileOrUrl.isEmpty())
        return false;
    return QProcess::startDetached(QStringLiteral("xdg-open"), {fileOrUrl});
}

} // namespace sys
