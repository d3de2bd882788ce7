#pragma once
// What the sound libraries print when there is no sound: the lines to look for in a program's
// output, the process's own output captured at the file descriptors (where the libraries write,
// past Qt), Qt's messages collected, and the sound set-ups of a machine without a sound server
// (and of one whose sound works) for a program a test starts.
#include <QByteArray>
#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QList>
#include <QLoggingCategory>
#include <QMutex>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QString>
#include <QTemporaryFile>

#include "tests/support/HermeticSound.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <unistd.h>

namespace quietsound {

// Whether a line is one of the sound libraries' own (ALSA's configuration errors, libjack's,
// libpulse's and FluidSynth's), by the texts they start or carry.
inline bool mentionsSoundLibrary(const QByteArray& line)
{
    const QByteArray l = line.toLower();
    for (const char* mark : {"alsa lib", "jack", "cannot connect to server", "pulseaudio", "pa_simple", "fluidsynth"})
        if (l.contains(mark))
            return true;
    return false;
}

// The lines of `text` that mention a sound library without the program's category in front:
// printed by the library itself, not through the program's logging.
inline QByteArrayList foreignLines(const QByteArray& text, const QByteArray& categoryPrefix)
{
    QByteArrayList out;
    for (const QByteArray& line : text.split('\n'))
        if (mentionsSoundLibrary(line) && !line.startsWith(categoryPrefix))
            out << line;
    return out;
}

inline int countLines(const QByteArray& text, const QByteArray& wanted)
{
    int n = 0;
    for (const QByteArray& line : text.split('\n'))
        n += line.trimmed() == wanted;
    return n;
}

inline int countLinesStartingWith(const QByteArray& text, const QByteArray& prefix)
{
    int n = 0;
    for (const QByteArray& line : text.split('\n'))
        n += line.trimmed().startsWith(prefix);
    return n;
}

// What a program says, after its category, once it has opened a sound device
// (sound::noteSoundDevice); the other outcome is its no-device warning.
inline const QByteArray kDeviceOpened = "Sound device opened: ";

// Everything this process writes to file descriptors 1 and 2 while it lives (C stdio, the
// libraries' own fprintf): the output goes to a temporary file and is given back by take().
class CapturedOutput {
public:
    CapturedOutput()
    {
        if (!file_.open())
            return;
        std::fflush(stdout);
        std::fflush(stderr);
        savedOut_ = ::dup(1);
        savedErr_ = ::dup(2);
        ::dup2(file_.handle(), 1);
        ::dup2(file_.handle(), 2);
    }
    ~CapturedOutput() { restore(); }
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    QByteArray take()
    {
        restore();
        file_.seek(0);
        return file_.readAll();
    }

private:
    void restore()
    {
        if (savedOut_ < 0)
            return;
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(savedOut_, 1);
        ::dup2(savedErr_, 2);
        ::close(savedOut_);
        ::close(savedErr_);
        savedOut_ = savedErr_ = -1;
    }
    QTemporaryFile file_;
    int savedOut_ = -1, savedErr_ = -1;
};

// Qt's messages while it lives, from any thread, instead of Qt's own output.
class MessageLog {
public:
    struct Message {
        QtMsgType type;
        QByteArray category;
        QByteArray text;
    };
    MessageLog()
    {
        instance() = this;
        previous_ = qInstallMessageHandler(handler);
    }
    ~MessageLog()
    {
        qInstallMessageHandler(previous_);
        instance() = nullptr;
    }
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;

    QList<Message> messages() const
    {
        QMutexLocker lock(&mutex_);
        return messages_;
    }
    // The texts of the messages of one type and category.
    QByteArrayList texts(QtMsgType type, const char* category) const
    {
        QByteArrayList out;
        for (const Message& m : messages())
            if (m.type == type && m.category == category)
                out << m.text;
        return out;
    }

private:
    static MessageLog*& instance()
    {
        static MessageLog* log = nullptr;
        return log;
    }
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        MessageLog* log = instance();
        if (!log)
            return;
        QMutexLocker lock(&log->mutex_);
        log->messages_.append({type, QByteArray(context.category ? context.category : ""), text.toUtf8()});
    }
    mutable QMutex mutex_;
    QList<Message> messages_;
    QtMessageHandler previous_ = nullptr;
};

// Sound set-ups as a user meets them, without a sound server the program could reach.
enum class Machine {
    // The machine's own ALSA configuration and no ~/.asoundrc: the default device is the pulse
    // plugin (or whatever /etc/asound.conf says), and PortAudio walks every device name the
    // configuration lists and every card. Whether a device opens is the machine's: on one
    // without sound hardware none does, on a desktop its card does.
    NoAsoundrc,
    // A ~/.asoundrc whose default device names a PCM that nobody defined; the machine's other
    // devices and cards are still there.
    DefaultIsUnknownPcm,
    // Only a private ALSA configuration whose default is a card that is not there (the set-up
    // the other tests run under): no device, on every machine.
    PrivateConfigNoCard,
    // Only a private ALSA configuration whose default is ALSA's null device: a device opens,
    // on every machine, as a desktop's card does.
    PrivateConfigNullDevice,
};

inline const char* machineName(Machine m)
{
    switch (m) {
    case Machine::NoAsoundrc: return "NoAsoundrc";
    case Machine::DefaultIsUnknownPcm: return "DefaultIsUnknownPcm";
    case Machine::PrivateConfigNoCard: return "PrivateConfigNoCard";
    case Machine::PrivateConfigNullDevice: return "PrivateConfigNullDevice";
    }
    return "?";
}

// Whether a program started on that machine opens a sound device, where the set-up decides it;
// nothing where the machine's own configuration and hardware do (the program then says which).
inline std::optional<bool> opensDevice(Machine m)
{
    switch (m) {
    case Machine::PrivateConfigNoCard: return false;
    case Machine::PrivateConfigNullDevice: return true;
    case Machine::NoAsoundrc:
    case Machine::DefaultIsUnknownPcm: break;
    }
    return std::nullopt;
}

// The environment for a program started on that machine: `home` as HOME (made), its own
// runtime folder (no running server's socket is found there), nothing of the test's own sound
// set-up, no logging rules. libjack looks for a server name nobody runs, so that a JACK
// server another test runs on this machine is not found either; the program itself decides
// whether servers are started.
inline QProcessEnvironment machineEnvironment(Machine m, const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"ALSA_CONFIG_PATH", "PULSE_CLIENTCONFIG", "PULSE_SERVER", "PULSE_RUNTIME_PATH",
                             "PULSE_STATE_PATH", "PULSE_COOKIE", "JACK_DEFAULT_SERVER", "JACK_NO_START_SERVER",
                             "ZU_USER_PULSE_CLIENTCONFIG", "QT_LOGGING_RULES", "QT_QPA_PLATFORM", "DISPLAY"})
        env.remove(QString::fromLatin1(name));
    QDir().mkpath(home + "/run");
    QFile::setPermissions(home + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_RUNTIME_DIR", home + "/run");
    env.insert("JACK_DEFAULT_SERVER", "zu-test-no-jack-" + QString::number(::getpid()));
    env.insert("LC_ALL", "C.UTF-8");
    switch (m) {
    case Machine::NoAsoundrc:
        break;
    case Machine::DefaultIsUnknownPcm: {
        QFile rc(home + "/.asoundrc");
        if (rc.open(QIODevice::WriteOnly))
            rc.write("pcm.!default \"nowhere\"\nctl.!default \"nowhere\"\n");
        break;
    }
    case Machine::PrivateConfigNoCard:
    case Machine::PrivateConfigNullDevice:
        for (const auto& [name, value] : testsound::makeSoundSetUp(
                 (home + "/sound").toStdString(),
                 m == Machine::PrivateConfigNoCard ? testsound::noDevice() : testsound::nullDevice()))
            env.insert(QString::fromStdString(name), QString::fromStdString(value));
        // What the test set-up adds beyond a machine without sound is left out.
        env.remove("JACK_NO_START_SERVER");
        break;
    }
    return env;
}

// What a program printed on its two outputs.
struct ProgramOutput {
    bool finished = false;
    QByteArray out, err;
};

// Runs `program args` with `env` on a virtual X server of its own, its outputs in files under
// `dir`. Once one of `until` shows on its standard error (at most a minute), the program runs
// on for `moreSeconds` (sound probes that come later print then), and is ended with SIGTERM.
inline ProgramOutput runOnXvfb(const QProcessEnvironment& env, const QString& program, const QStringList& args,
                               const QByteArrayList& until, const QString& dir, int moreSeconds = 3)
{
    const QString out = dir + "/out.txt", err = dir + "/err.txt";
    QProcessEnvironment e = env;
    e.insert("QUIET_OUT", out);
    e.insert("QUIET_ERR", err);
    e.insert("QUIET_UNTIL", QString::fromUtf8(until.join('\n')));   // grep -F: one pattern a line
    e.insert("QUIET_MORE", QString::number(moreSeconds));
    const QString script = QStringLiteral(
        "\"$@\" >\"$QUIET_OUT\" 2>\"$QUIET_ERR\" & p=$!\n"
        "i=0; while [ $i -lt 600 ] && ! grep -qF \"$QUIET_UNTIL\" \"$QUIET_ERR\"; do sleep 0.1; i=$((i+1)); done\n"
        "sleep \"$QUIET_MORE\"; kill $p; wait $p\n");
    QProcess run;
    run.setProcessEnvironment(e);
    QStringList argv{"-a", "-s", "-screen 0 1280x1024x24 -noreset", "sh", "-c", script, "sh", program};
    argv << args;
    run.start("xvfb-run", argv);
    ProgramOutput result;
    result.finished = run.waitForFinished(180000);
    if (!result.finished) {
        run.kill();
        run.waitForFinished(5000);
    }
    QFile o(out), r(err);
    if (o.open(QIODevice::ReadOnly))
        result.out = o.readAll();
    if (r.open(QIODevice::ReadOnly))
        result.err = r.readAll();
    return result;
}

// One start of a program: the machine, and whether the program's debug lines are on.
struct StartRow {
    Machine machine;
    bool debugLines;
};

inline void PrintTo(const StartRow& row, std::ostream* os)
{
    *os << machineName(row.machine) << (row.debugLines ? " with debug lines" : "");
}

// The starts each program is tried on. The private set-ups only without debug lines: they print
// nothing the other machines do not.
inline auto startRows()
{
    return ::testing::Values(StartRow{Machine::NoAsoundrc, false}, StartRow{Machine::NoAsoundrc, true},
                             StartRow{Machine::DefaultIsUnknownPcm, false}, StartRow{Machine::DefaultIsUnknownPcm, true},
                             StartRow{Machine::PrivateConfigNoCard, false},
                             StartRow{Machine::PrivateConfigNullDevice, false});
}

inline std::string startRowName(const ::testing::TestParamInfo<StartRow>& info)
{
    return std::string(machineName(info.param.machine)) + (info.param.debugLines ? "WithDebugLines" : "");
}

// The lines a program's start is awaited for: its no-device `warning` or the line that names
// the device it opened.
inline QByteArrayList startReports(const QByteArray& category, const QByteArray& warning)
{
    return {warning, category + kDeviceOpened};
}

// What a quiet start on `row`'s machine shows on its outputs: no sound library's line outside
// the program's `category` prefix ("zu.album: "); either the program's own `warning` or its line
// naming the device it opened, exactly once, and the one the machine's set-up decides where it
// does; with the debug lines on, each of `keptTexts` (the libraries' words behind the category)
// and, when no device opened, each of `keptWithoutDevice` too (the libraries that failed say
// why); without them, no line that mentions a sound library but that device line.
inline void expectQuietStart(const ProgramOutput& run, const QByteArray& category, const QByteArray& warning,
                             const StartRow& row, const QByteArrayList& keptTexts,
                             const QByteArrayList& keptWithoutDevice)
{
    ASSERT_TRUE(run.finished);
    const QByteArray all = run.err + run.out;
    SCOPED_TRACE(all.toStdString());
    EXPECT_EQ(foreignLines(all, category), QByteArrayList{});
    const int warned = countLines(run.err, warning);
    const int opened = countLinesStartingWith(run.err, category + kDeviceOpened);
    EXPECT_EQ(warned + opened, 1) << "the program says once whether it opened a sound device";
    if (const std::optional<bool> device = opensDevice(row.machine)) {
        EXPECT_EQ(opened, *device ? 1 : 0) << (*device ? "a device should have opened" : "no device should have opened");
    }
    if (row.debugLines) {
        for (const QByteArray& text : keptTexts)
            EXPECT_TRUE(all.contains(text)) << text.toStdString();
        if (warned == 1) {
            for (const QByteArray& text : keptWithoutDevice)
                EXPECT_TRUE(all.contains(text)) << text.toStdString();
        }
    } else {
        // The program's own line naming its device may name the library it went through.
        for (const QByteArray& line : all.split('\n'))
            EXPECT_TRUE(!mentionsSoundLibrary(line) || line.trimmed().startsWith(category + kDeviceOpened))
                << line.toStdString();
    }
}

} // namespace quietsound
