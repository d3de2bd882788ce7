#pragma once
#include "platform/avifile/AviFile.h"
#include "platform/forms/FileChooser.h"
#include "platform/midi/MidiDevice.h"
#include "platform/system/Clock.h"
#include "platform/system/Internet.h"
#include "platform/system/Launcher.h"
#include "platform/system/Prompter.h"

#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

namespace fakes {

// Records every box; answers from a script (default: OK / Yes, input boxes cancelled).
class ScriptedPrompter : public sys::Prompter {
public:
    struct Shown { QString text; int buttons; QString title; };
    std::vector<Shown> shown;
    std::deque<int> answers;
    std::deque<std::optional<QString>> inputs;
    std::function<void()> whileShown;   // runs inside a box, as a modal loop would run timers

    int msgBox(const QString& text, int buttons, const QString& title) override {
        shown.push_back({text, buttons, title});
        if (whileShown)
            whileShown();
        if (answers.empty())
            return (buttons & 7) == YesNo || (buttons & 7) == YesNoCancel ? Yes : Ok;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    std::optional<QString> inputBox(const QString& prompt, const QString& title, const QString&) override {
        shown.push_back({prompt, -1, title});
        std::optional<QString> v;
        if (!inputs.empty()) {
            v.swap(inputs.front());
            inputs.pop_front();
        }
        return v;
    }
};

class RecordingLauncher : public sys::Launcher {
public:
    struct Started { QStringList argv; WindowStyle style; };
    std::vector<Started> started;
    QStringList opened;
    bool startSucceeds = true;   // false: every start is recorded and reported as failed
    bool start(const QStringList& argv, WindowStyle style, const QString& = {}) override {
        started.push_back({argv, style});
        return startSucceeds;
    }
    bool open(const QString& target) override {
        opened << target;
        return true;
    }
};

// Records commands as "command" or "command file"; the mode is set by the test.
class FakeMidi : public midi::MidiDevice {
public:
    QStringList log;
    int currentMode = NotOpen;
    QString file;
    void setFileName(const QString& path) override { file = path; }
    QString fileName() const override { return file; }
    void command(const QString& cmd) override {
        log << (cmd == QLatin1String("open") ? cmd + QLatin1Char(' ') + file : cmd);
        if (cmd == QLatin1String("play")) currentMode = Playing;
        else if (cmd == QLatin1String("stop")) currentMode = Stopped;
        else if (cmd == QLatin1String("CLOSE")) currentMode = NotOpen;
    }
    int mode() const override { return currentMode; }
};

// A network that never answers: records the requests.
class OfflineInternet : public sys::InternetTransfer {
public:
    QStringList requests;
    void execute(const QString& url, const QString& op, QObject*, std::function<void(int)>) override {
        requests << op + QLatin1Char(' ') + url;
    }
    void openUrl(const QString& url, QObject*, std::function<void(const Reply&)>) override {
        requests << QStringLiteral("get ") + url;
    }
};

class FakeClock : public sys::Clock {
public:
    int64_t now = 0;
    int64_t nowMs() const override { return now; }
};

class FakeSleeper : public sys::Sleeper {
public:
    int64_t slept = 0;
    int calls = 0;
    void sleepMs(int ms) override { slept += ms; ++calls; }
};

// Returns the scripted numbers in turn, then a fixed-seed sequence (never a constant, which
// would trap the loops that draw until the value differs).
class ScriptedRandom : public sys::Random {
public:
    std::deque<double> values;
    sys::SeededRandom rest{1};
    double next() override {
        if (values.empty())
            return rest.next();
        const double v = values.front();
        values.pop_front();
        return v;
    }
};

// Records every file dialog; answers from a script (default: cancelled).
class ScriptedFileChooser : public forms::FileChooser {
public:
    std::vector<Request> requests;
    std::deque<std::optional<Result>> answers;
    std::optional<Result> choose(const Request& request, QWidget*) override {
        requests.push_back(request);
        std::optional<Result> r;
        if (!answers.empty()) {
            r.swap(answers.front());
            answers.pop_front();
        }
        return r;
    }
};

// The compression-options dialog: answers with the scripted options, or cancels.
class ScriptedCompressorDialog : public avi::CompressorDialog {
public:
    std::optional<avi::AVICOMPRESSOPTIONS> answer = avi::AVICOMPRESSOPTIONS{};   // full frames
    std::vector<unsigned> offered;   // the flags of every call
    std::function<void()> whileShown;
    bool choose(avi::AVICOMPRESSOPTIONS& options, unsigned flags) override {
        offered.push_back(flags);
        if (whileShown)
            whileShown();
        if (!answer)
            return false;
        options = *answer;
        if (options.fccHandler == 0)
            options.fccHandler = avi::kFullFrames;
        return true;
    }
};

} // namespace fakes
