#pragma once
// Driving real windows on an X server as a user would: xdotool for the mouse and keys, the
// ffmpeg CLI for screenshots, our event loop kept running meanwhile.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>
#include <functional>

namespace xdriver {

// What keeps the tests from running here (no X server, a tool missing); empty when all is there.
inline QString setUpProblem() {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return QStringLiteral("no DISPLAY: run under xvfb-run");
    for (const char* tool : {"xdotool", "ffmpeg"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QString::fromLatin1(tool) + QStringLiteral(" is not installed");
    return {};
}

// How long a test waits for a window to take a click or keys it was sent: generous, since a
// loaded two-core machine can take seconds; a test that passes never waits that long.
constexpr int kWindowWaitMs = 60000;

// Runs the event loop until the condition holds or the time is up.
inline bool waitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

inline void pause(int ms) { waitFor([] { return false; }, ms); }

// xdotool runs detached while our loop keeps handling its events.
inline void xdo(const QStringList& args) {
    QProcess p;
    p.start("xdotool", args);
    waitFor([&] { return p.state() == QProcess::NotRunning; }, 10000);
    pause(150);
}

inline void clickAt(const QWidget* w, QPoint local) {
    const QPoint g = w->mapToGlobal(local);
    xdo({"mousemove", QString::number(g.x()), QString::number(g.y())});
    xdo({"click", "1"});
}

inline void clickOn(const QWidget* w) { clickAt(w, w->rect().center()); }

// The pointer can be left out, where a test reads what lies under it.
inline bool screenshot(const QString& file, const QString& size = QStringLiteral("1280x1024"), bool pointer = true) {
    QProcess p;
    p.start("ffmpeg", {"-loglevel", "error", "-y", "-f", "x11grab", "-draw_mouse", pointer ? "1" : "0", "-video_size",
                       size, "-i", qEnvironmentVariable("DISPLAY"), "-frames:v", "1", file});
    return waitFor([&] { return p.state() == QProcess::NotRunning; }, 20000) && p.exitCode() == 0;
}

// Answers the message boxes that open in nested loops below the code under test: every 200 ms
// it looks for a shown box and hands it to answer, which closes it.
class BoxWatcher {
public:
    explicit BoxWatcher(std::function<void(QMessageBox*)> answer) : answer_(std::move(answer)) {
        timer_.setInterval(200);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            timer_.stop();
            answer_(box);
            timer_.start();
        });
        timer_.start();
    }
    void stop() { timer_.stop(); }

private:
    std::function<void(QMessageBox*)> answer_;
    QTimer timer_;
};

} // namespace xdriver
