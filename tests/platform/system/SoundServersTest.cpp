/*
 * Checks two sound-server guards. sys::pulseClientConfig builds client configuration text that
 * includes whichever PulseAudio client file would otherwise be read, then ends by turning
 * autospawn off. sys::preventSoundServerStart writes such a file into a given folder, points the
 * environment at it, and removes the file when the returned guard goes away. The write and
 * includeOf helpers prepare fixture files and the include lines expected from them. An Environment
 * object saves every variable the second test touches and puts each one back when the test ends,
 * so no setting leaks into other tests.
 */
#include "platform/system/SoundServers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// Creates the parent folders first, because the .d and XDG paths don't exist in a fresh temporary
// folder. ASSERT_TRUE inside a void helper returns only from the helper, so a failed open ends
// this call but not the test.
void write(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Builds the exact include line the generated text should hold, using the file system's encoding
// so that temporary paths compare byte for byte.
QByteArray includeOf(const QString& path) { return ".include " + QFile::encodeName(path) + "\n"; }

// The file libpulse would have read, with its .d folder in name order, then autospawn off last.
TEST(SoundServers, ClientConfigIncludesWhatLibpulseWouldReadThenTurnsSpawningOff)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString own = dir.filePath("own.conf"), xdg = dir.filePath("xdg"), home = dir.filePath("home");
    write(own, "default-server = unix:/run/own\n");
    write(own + ".d/20-b.conf", "x\n");
    write(own + ".d/10-a.conf", "x\n");
    write(own + ".d/notes.txt", "x\n");
    write(xdg + "/pulse/client.conf", "autospawn = yes\n");
    write(home + "/.config/pulse/client.conf", "autospawn = yes\n");
    const QString system = QStringLiteral("/etc/pulse/client.conf");
    // The system-wide file is expected only when it exists on the machine running the test, so the
    // row that falls through to it depends on the host.
    const QByteArray systemLines = QFileInfo(system).isFile() ? includeOf(system) : QByteArray();

    struct Row {
        QString user, xdgHome, home;
        QByteArray includes;
    };
    // Row one gives the named file and then its .d entries ending in .conf, sorted by name: 10-a
    // comes before 20-b and notes.txt is skipped. Row two has no user file, so the XDG file is
    // used. Row three has no XDG folder, so HOME's .config is used. Row four names an XDG folder
    // without client.conf, which falls through to the system file. Row five names a user file that
    // doesn't exist and gets no includes at all, not a fallback.
    const Row rows[] = {
        {own, xdg, home, includeOf(own) + includeOf(own + ".d/10-a.conf") + includeOf(own + ".d/20-b.conf")},
        {{}, xdg, home, includeOf(xdg + "/pulse/client.conf")},
        {{}, {}, home, includeOf(home + "/.config/pulse/client.conf")},
        {{}, dir.filePath("empty"), home, systemLines},   // XDG_CONFIG_HOME set: HOME's is not read
        {dir.filePath("missing.conf"), xdg, home, {}},
    };
    // Only the .include lines are compared, so other lines in the text, such as comments, are free
    // to change.
    for (const Row& r : rows) {
        const QByteArray text = sys::pulseClientConfig(r.user, r.xdgHome, r.home);
        QByteArray includes;
        for (const QByteArray& line : text.split('\n'))
            if (line.startsWith(".include "))
                includes += line + "\n";
        EXPECT_EQ(includes, r.includes) << r.user.toStdString() << " " << r.xdgHome.toStdString();
        EXPECT_TRUE(text.endsWith("\nautospawn = no\n")) << text.toStdString();
        // Comments and includes only before the last line: nothing turns spawning on again.
        EXPECT_EQ(text.count("autospawn"), 1);
    }
}

// Snapshots the named variables at construction, remembering unset ones as nullopt. On destruction
// it sets or unsets each one again, so a test may change them freely within its scope.
class Environment {
public:
    explicit Environment(std::initializer_list<const char*> names)
    {
        for (const char* n : names) {
            const char* v = std::getenv(n);
            saved_.emplace_back(n, v ? std::optional<std::string>(v) : std::nullopt);
        }
    }
    ~Environment()
    {
        for (const auto& [n, v] : saved_)
            v ? ::setenv(n.c_str(), v->c_str(), 1) : ::unsetenv(n.c_str());
    }

private:
    // Name and saved value pairs; an empty optional means the variable was unset and is unset
    // again on restore.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(SoundServers, StartOfAProgramKeepsTheUsersChoicesAndRemovesItsFile)
{
    // Saves every variable this test sets or the guard may set, so the process environment is back
    // as it was afterwards.
    Environment keep{"JACK_NO_START_SERVER", "PULSE_CLIENTCONFIG", "PULSE_SERVER", "ZU_USER_PULSE_CLIENTCONFIG",
                     "XDG_CONFIG_HOME"};
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString users = dir.filePath("users.conf");
    write(users, "default-server = unix:/run/users\n");
    ::unsetenv("JACK_NO_START_SERVER");
    ::unsetenv("ZU_USER_PULSE_CLIENTCONFIG");
    ::setenv("PULSE_CLIENTCONFIG", QFile::encodeName(users).constData(), 1);
    ::setenv("PULSE_SERVER", "unix:/run/chosen", 1);
    // Declared outside the inner scope so that the file's removal can be checked once the guards
    // are gone.
    QString made;
    {
        // The guard writes its own client file into dir and repoints PULSE_CLIENTCONFIG at it. It
        // keeps the user's earlier value in ZU_USER_PULSE_CLIENTCONFIG, leaves PULSE_SERVER as it
        // was, and sets JACK_NO_START_SERVER to 1 because that variable was unset.
        const auto guard = sys::preventSoundServerStart(dir.path());
        made = guard->clientConfig();
        ASSERT_FALSE(made.isEmpty());
        EXPECT_EQ(QFileInfo(made).path(), dir.path());
        EXPECT_STREQ(std::getenv("PULSE_CLIENTCONFIG"), QFile::encodeName(made).constData());
        EXPECT_STREQ(std::getenv("PULSE_SERVER"), "unix:/run/chosen");
        EXPECT_STREQ(std::getenv("JACK_NO_START_SERVER"), "1");
        EXPECT_STREQ(std::getenv("ZU_USER_PULSE_CLIENTCONFIG"), QFile::encodeName(users).constData());
        QFile f(made);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        EXPECT_TRUE(text.contains(includeOf(users))) << text.toStdString();
        EXPECT_TRUE(text.endsWith("autospawn = no\n"));

        // A program started by this one (the environment inherited) reads the user's file
        // again, not ours, and keeps a JACK choice.
        ::setenv("JACK_NO_START_SERVER", "0", 1);
        // A second guard made while the first is alive plays a child that inherited this
        // environment. It takes the user's file from ZU_USER_PULSE_CLIENTCONFIG rather than the
        // first guard's file, and it leaves the 0 already set in JACK_NO_START_SERVER alone.
        const auto child = sys::preventSoundServerStart(dir.path());
        QFile g(child->clientConfig());
        ASSERT_TRUE(g.open(QIODevice::ReadOnly));
        const QByteArray childText = g.readAll();
        EXPECT_TRUE(childText.contains(includeOf(users))) << childText.toStdString();
        EXPECT_FALSE(childText.contains(QFile::encodeName(made)));
        EXPECT_STREQ(std::getenv("JACK_NO_START_SERVER"), "0");
    }
    // Leaving the scope destroyed both guards, and the first guard's file must be gone.
    EXPECT_FALSE(QFileInfo::exists(made));
}

} // namespace
