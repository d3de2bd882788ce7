#pragma once
#include <QString>
#include <QStringList>

namespace sys {

// Starts outside programs without waiting for them. Arguments are an argv list: nothing
// passes through a shell.
class Launcher {
public:
    enum class WindowStyle { Normal, Minimized, Maximized, Hidden };
    virtual ~Launcher() = default;
    // argv[0] is the program's path.
    virtual bool start(const QStringList& argv, WindowStyle style, const QString& workingDir = {}) = 0;
    // Opens a file, a folder or a web address with the desktop's default application
    // (an absolute path or a full address; a target beginning with '-' is refused).
    virtual bool open(const QString& fileOrUrl) = 0;
};

class ProcessLauncher : public Launcher {
public:
    bool start(const QStringList& argv, WindowStyle style, const QString& workingDir = {}) override;
    bool open(const QString& fileOrUrl) override;
};

} // namespace sys
