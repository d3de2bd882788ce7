#include "ToolsFixture.h"

#include <QThread>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// ZU_APP_DIR and ZU_SFX_STUB come from the build; kModule already carries the player's folder (its
// listing holds KelvoVU4-3ZErir/skin/), kStub carries no payload at all.
const QString kArcpk = ZU_APP_DIR "/arcpk";
const QString kModule = ZU_APP_DIR "/KelvoVU4-3ZErir/VU4-3ZErir.sfx";
const QString kStub = ZU_SFX_STUB;

// A stand-in player that records what it was started with: the number of arguments, each on
// its own line, and a copy of the movie it was given.
const char* kRecorder =
    "#!/bin/sh\n"
    "printf '%s\\n' \"$#\" \"$@\" > \"$RECORD/args\"\n"
    "cp \"$1\" \"$RECORD/movie\"\n"
    "exit 7\n";

class SelfRunningTest : public ToolsFixture {
protected:
    QString record;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

    void SetUp() override {
        record = at("record");
        QDir().mkpath(record);
        QDir().mkpath(at("tmp"));
        env.insert("RECORD", record);
        env.insert("TMPDIR", at("tmp"));
        // The movie every test packs: 10 frames of the test pattern at 320x240.
        ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=10", "-t", "1", "-c:v", "mpeg4", at("z.mp4")});
    }

    // Makes the parent folders and gives the file mode 0700, so the packed entry carries an
    // executable bit that the extracted player needs.
    void writeExecutable(const QString& file, const QByteArray& text) {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Only the permission, setuid, setgid and sticky bits (07777); the stat result is not checked,
    // so a missing file reads as 0.
    static mode_t modeOf(const QString& file) {
        struct stat st {};
        ::stat(QFile::encodeName(file).constData(), &st);
        return st.st_mode & 07777;
    }
};

// Adding to a copy of the module must keep its mode, leave a valid zip whose z.mp4 matches byte
// for byte, and leave no extra file in the folder.
TEST_F(SelfRunningTest, PackedProgramTestsCleanHoldsTheMovieAndKeepsItsMode) {
    ASSERT_TRUE(QFile::copy(kModule, at("z.exe")));
    const mode_t mode = modeOf(at("z.exe"));
    EXPECT_TRUE(mode & S_IXUSR);
    const auto r = run(kArcpk, {"a", "-m1", "-r", "z.exe", "z.mp4"}, dir());
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(run("unzip", {"-t", at("z.exe")}).status, 0);
    QProcess p;
    p.start("unzip", {"-p", at("z.exe"), "z.mp4"});
    p.waitForFinished();
    EXPECT_TRUE(p.readAllStandardOutput() == read(at("z.mp4")));
    EXPECT_EQ(modeOf(at("z.exe")), mode);
    EXPECT_TRUE(run("unzip", {"-l", at("z.exe")}).out.contains("KelvoVU4-3ZErir/skin/"));
    EXPECT_EQ(entries(dir()), (QStringList{"record", "tmp", "z.exe", "z.mp4"}));
}

// Adding a file that does not exist must fail and leave z.exe byte for byte as it was.
TEST_F(SelfRunningTest, MissingFileChangesNothing) {
    ASSERT_TRUE(QFile::copy(kModule, at("z.exe")));
    const QByteArray before = read(at("z.exe"));
    const auto r = run(kArcpk, {"a", "-m1", "-r", "z.exe", "gone.mp4"}, dir());
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(read(at("z.exe")) == before);
    EXPECT_EQ(entries(dir()), (QStringList{"record", "tmp", "z.exe", "z.mp4"}));
}

TEST_F(SelfRunningTest, RunAloneItStartsThePlayerOnTheMovieAndCleansUp) {
    // The payload carries the player's folder with a recording stand-in and the movie.
    QDir().mkpath(at("pack"));
    ASSERT_TRUE(QFile::copy(kStub, at("pack/z.exe")));
    writeExecutable(at("pack/KelvoVU4-3ZErir/KelvoVU4-3ZErir"), kRecorder);
    // A name with spaces and quotes checks that the movie's path reaches the player as one
    // argument.
    ASSERT_TRUE(QFile::copy(at("z.mp4"), at("pack/a b 'x'.mp4")));
    ASSERT_EQ(run(kArcpk, {"a", "-m1", "-r", "z.exe", "KelvoVU4-3ZErir", "a b 'x'.mp4"}, at("pack")).status, 0);
    QDir().mkpath(at("alone"));
    // The program alone in an empty folder, as a user gets it.
    ASSERT_TRUE(QFile::rename(at("pack/z.exe"), at("alone/z.exe")));

    const auto r = run(at("alone/z.exe"), {}, at("alone"), env);
    EXPECT_EQ(r.status, 7);   // the player's own status
    const QStringList args = QString::fromUtf8(read(record + "/args")).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(args.size(), 2);
    // The recorder's first line is $#: exactly one argument, the movie.
    EXPECT_EQ(args[0], "1");
    // The extraction folder is made under TMPDIR with a name starting KelvoVU4-.
    EXPECT_TRUE(args[1].startsWith(at("tmp/KelvoVU4-")));
    EXPECT_TRUE(args[1].endsWith("/a b 'x'.mp4"));
    EXPECT_TRUE(read(record + "/movie") == read(at("z.mp4")));
    EXPECT_TRUE(entries(at("tmp")).isEmpty());           // the extraction folder has gone
    EXPECT_EQ(entries(at("alone")), QStringList{"z.exe"});
}

TEST_F(SelfRunningTest, ASignalReachesThePlayerAndTheFolderStillGoes) {
    // A stand-in that plays until a signal comes, and records which one.
    const char* kWaiter = R"(#!/bin/sh
for s in HUP INT QUIT TERM; do trap "echo $s > \"\$RECORD/signal\"; exit 0" $s; done
touch "$RECORD/started"
i=0
while [ $i -lt 600 ]; do sleep 0.05; i=$((i + 1)); done
)";
    // Each signal is tried on a new run of the same packed program.
    QDir().mkpath(at("pack"));
    ASSERT_TRUE(QFile::copy(kStub, at("pack/z.exe")));
    writeExecutable(at("pack/KelvoVU4-3ZErir/KelvoVU4-3ZErir"), kWaiter);
    ASSERT_TRUE(QFile::copy(at("z.mp4"), at("pack/z.mp4")));
    ASSERT_EQ(run(kArcpk, {"a", "-m1", "-r", "z.exe", "KelvoVU4-3ZErir", "z.mp4"}, at("pack")).status, 0);

    const struct { int sig; const char* name; } cases[] = {
        {SIGHUP, "HUP"}, {SIGINT, "INT"}, {SIGQUIT, "QUIT"}, {SIGTERM, "TERM"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(record + "/started");
        QFile::remove(record + "/signal");
        QProcess z;
        z.setProcessEnvironment(env);
        // As from a desktop or a terminal: no signal ignored (a test runner may ignore some);
        // no core file from SIGQUIT.
        z.setChildProcessModifier([] {
            for (const int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM})
                std::signal(sig, SIG_DFL);
            const rlimit none{0, 0};
            ::setrlimit(RLIMIT_CORE, &none);
        });
        z.start(at("pack/z.exe"), {});
        ASSERT_TRUE(z.waitForStarted(10000));
        // Waits at most 30 s (600 × 50 ms) for the marker; the traps are set before it, so the
        // player is ready for the signal.
        for (int i = 0; i < 600 && !QFile::exists(record + "/started"); ++i)
            QThread::msleep(50);
        ASSERT_TRUE(QFile::exists(record + "/started")) << "the player was not started";
        EXPECT_EQ(entries(at("tmp")).size(), 1);   // the extraction folder, while it plays
        ::kill(pid_t(z.processId()), c.sig);       // to the program alone, not to the player
        ASSERT_TRUE(z.waitForFinished(30000));
        EXPECT_EQ(read(record + "/signal").trimmed(), QByteArray(c.name));
        EXPECT_EQ(z.exitStatus(), QProcess::CrashExit);   // ended by the signal it was sent
        EXPECT_TRUE(entries(at("tmp")).isEmpty());
    }
}

// Packed without -m1 -r and without a player folder, so the stub has to find the player on PATH.
TEST_F(SelfRunningTest, WithoutPlayerInThePayloadThePathOneIsStarted) {
    ASSERT_TRUE(QFile::copy(kStub, at("z.exe")));
    ASSERT_EQ(run(kArcpk, {"a", "z.exe", "z.mp4"}, dir()).status, 0);
    writeExecutable(at("bin/KelvoVU4-3ZErir"), kRecorder);
    // The recorder's folder goes first so that it is found before any installed player.
    env.insert("PATH", at("bin") + ":" + env.value("PATH"));
    EXPECT_EQ(run(at("z.exe"), {}, dir(), env).status, 7);
    EXPECT_TRUE(read(record + "/movie") == read(at("z.mp4")));
}

TEST_F(SelfRunningTest, NoMovieIsAMessageAndStatusOne) {
    // The module holds the player's folder but no movie: the stub must refuse with status 1 and
    // start nothing.
    ASSERT_TRUE(QFile::copy(kModule, at("z.exe")));   // the player's folder and nothing else
    writeExecutable(at("bin/KelvoVU4-3ZErir"), kRecorder);
    env.insert("PATH", at("bin") + ":" + env.value("PATH"));
    auto r = run(at("z.exe"), {}, dir(), env);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("没有找到影片"));
    EXPECT_FALSE(QFile::exists(record + "/args"));
    // A stub with no archive at all must also end with status 1 and leave TMPDIR empty.
    ASSERT_TRUE(QFile::copy(kStub, at("bare.exe")));   // no payload at all
    r = run(at("bare.exe"), {}, dir(), env);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(entries(at("tmp")).isEmpty());
}

TEST_F(SelfRunningTest, HostilePayloadsAreRefusedBeforeAnythingIsWritten) {
    // Payloads written with Python's zipfile, which writes any name and any mode.
    const char* script = R"(
import sys, zipfile
out, kind = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(out, 'w') as z:
    z.writestr('z.mp4', b'movie')
    if kind == 'absolute':
        z.writestr(sys.argv[3] + '/evil', b'x')
    elif kind == 'dotdot':
        z.writestr('../../evil', b'x')
    elif kind == 'link':
        i = zipfile.ZipInfo('KelvoVU4-3ZErir')
        i.create_system = 3
        i.external_attr = (0o120777 << 16)
        z.writestr(i, sys.argv[3])
)";
    QFile py(at("make.py"));
    ASSERT_TRUE(py.open(QIODevice::WriteOnly));
    py.write(script);
    py.close();
    writeExecutable(at("bin/KelvoVU4-3ZErir"), kRecorder);
    env.insert("PATH", at("bin") + ":" + env.value("PATH"));
    QDir().mkpath(at("outside"));
    // absolute: an entry named by a full path into `outside`; dotdot: a name that climbs out of
    // the extraction folder; link: a symlink entry (0o120777 is the symlink file type with full
    // permissions) named like the player and pointing at `outside`.
    for (const char* kind : {"absolute", "dotdot", "link"}) {
        SCOPED_TRACE(kind);
        QFile::remove(at("p.zip"));
        ASSERT_EQ(run("/usr/bin/python3", {at("make.py"), at("p.zip"), kind, at("outside")}).status, 0);
        QFile::remove(at("x.exe"));
        ASSERT_TRUE(QFile::copy(kStub, at("x.exe")));
        QFile exe(at("x.exe"));
        ASSERT_TRUE(exe.open(QIODevice::Append));
        exe.write(read(at("p.zip")));
        exe.close();
        // zip -A fixes the offsets of the archive appended to the stub so that it reads as a valid
        // zip.
        ASSERT_EQ(run("zip", {"-q", "-A", at("x.exe")}).status, 0);
        const auto r = run(at("x.exe"), {}, dir(), env);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.contains("refused")) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(record + "/args"));
        // The refusal must come before extraction: nothing in `outside` and no folder left under
        // TMPDIR.
        EXPECT_TRUE(entries(at("outside")).isEmpty());
        EXPECT_TRUE(entries(at("tmp")).isEmpty());
    }
}

} // namespace
