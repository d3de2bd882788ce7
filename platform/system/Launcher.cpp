#include "Launcher.h"

#include "platform/log/Log.h"

#include <QProcess>

namespace sys {

bool ProcessLauncher::start(const QStringList& argv, WindowStyle, const QString& workingDir) {
    if (argv.isEmpty())
        return false;
    // Window styles have no portable meaning for X11 programs; the program decides its own.
    if (!QProcess::startDetached(argv.first(), argv.mid(1), workingDir)) {
        qCDebug(lcPlatform) << "cannot start" << argv;
        return false;
    }
    return true;
}

bool ProcessLauncher::open(const QString& fileOrUrl) {
    if (fileOrUrl.isEmpty())
        return false;
    // xdg-open takes a leading '-' as an option and has no "--": such a target cannot be passed
    // unchanged. Callers hand absolute paths and full addresses.
    if (fileOrUrl.startsWith(QLatin1Char('-'))) {
        qCDebug(lcPlatform) << "not opening a target that would read as an option:" << fileOrUrl;
        return false;
    }
    if (!QProcess::startDetached(QStringLiteral("xdg-open"), {fileOrUrl})) {
        qCDebug(lcPlatform) << "cannot open" << fileOrUrl;
        return false;
    }
    return true;
}

} // namespace sys
