// Writes every delivered file into the application folder:
//   zu_assets <application folder> <player folder> <manuals folder>
#include "Generators.h"
#include "Midi.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Qt's notes about the session (no runtime folder in a build) are noise here.
void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    // Messages starting with "QStandardPaths:" are dropped; all others go to stderr, and a fatal
    // one still aborts the process.
    if (msg.startsWith("QStandardPaths:")) return;
    std::fprintf(stderr, "%s\n", msg.toLocal8Bit().constData());
    if (type == QtFatalMsg) std::abort();
}

bool copyManuals(const std::string& from, const std::string& app) {
    bool ok = true;
    // A failed copy is reported and the loop goes on, so the second manual is still tried and the
    // result is false if either copy fails.
    for (const char* name : {"软件使用说明.txt", "Kelvo相册使用说明.txt"}) {
        std::error_code ec;
        fs::copy_file(fs::path(from) / name, fs::path(app) / name, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            std::fprintf(stderr, "zu_assets: %s: %s\n", name, ec.message().c_str());
            ok = false;
        }
    }
    return ok;
}

bool folders(const std::string& app) {
    std::error_code ec;
    // Makes JPG/1 to JPG/10; one error_code is shared by every call here and its value is never
    // read.
    for (int n = 1; n <= 10; ++n) fs::create_directories(fs::path(app) / "JPG" / std::to_string(n), ec);
    for (const char* d : {"jpg-s/av", "avi", "temp", "mid"}) fs::create_directories(fs::path(app) / d, ec);
    // The export's finish marker: the batch copies it into the work folder when it is done.
    std::ofstream marker(fs::path(app) / "mid" / "完成.txt", std::ios::binary);
    marker << "完成\n";
    // The result reflects only the marker write, not the folder creation above.
    return bool(marker);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: zu_assets APP_DIR PLAYER_DIR MANUALS_DIR\n");
        return 2;
    }
    // Set before the QGuiApplication is built, so it starts without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietMessages);
    QGuiApplication qapp(argc, argv);
    const std::string app = argv[1], player = argv[2], manuals = argv[3];
    fs::create_directories(app);
    fs::create_directories(player);

    struct Job {
        const char* name;
        std::function<bool()> run;
    };
    std::vector<Job> jobs{
        {"folders", [&] { return folders(app); }},
        {"manuals", [&] { return copyManuals(manuals, app); }},
        {"frames", [&] { return gen::writeFrames(app); }},
        {"pictures", [&] { return gen::writePictures(app); }},
        {"decorations", [&] { return gen::writeDecorations(app); }},
        {"music", [&] { return midi::writeTunes(app + "/mid"); }},
        {"window parts", [&] { return gen::writeWindowParts(app); }},
        {"skin", [&] { return gen::writeSkin(player); }},
    };
    // "mid" exists before any job starts, so the music job and the marker write do not depend on
    // which job runs first.
    fs::create_directories(fs::path(app) / "mid");
    std::vector<std::future<bool>> running;
    // std::launch::async puts each job on its own thread; the lambdas hold app, player and manuals
    // by reference, which stays valid because main waits on every future below.
    for (auto& j : jobs) running.push_back(std::async(std::launch::async, j.run));
    int failed = 0;
    // get() blocks until that job finishes, so every job is waited on and reported, even after an
    // earlier failure.
    for (size_t i = 0; i < jobs.size(); ++i)
        if (!running[i].get()) {
            std::fprintf(stderr, "zu_assets: writing the %s failed\n", jobs[i].name);
            ++failed;
        }
    // Exit 1 if any job failed, 0 if all succeeded; 2 is used only for a wrong argument count.
    return failed ? 1 : 0;
}
