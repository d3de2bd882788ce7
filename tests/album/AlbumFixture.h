#pragma once
#include "album/Form1.h"
#include "platform/forms/Twips.h"
#include "platform/system/Registry.h"
#include "tests/fakes/Fakes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <filesystem>
#include <memory>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
namespace sys {
inline void PrintTo(const FilePath& p, std::ostream* os) { *os << '"' << p.display().toStdString() << '"'; }
}

// A temporary application folder and a main window built on it with fakes for the boxes,
// the programs it starts, the music device, the clock and the network.
class AlbumFixture : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString root;
    fakes::ScriptedPrompter prompter;
    fakes::RecordingLauncher launcher;
    std::unique_ptr<sys::IniRegistry> registry;
    fakes::FakeClock clock;
    fakes::FakeSleeper sleeper;
    fakes::ScriptedRandom random;
    fakes::ScriptedCompressorDialog compressor;
    fakes::FakeMidi midi;
    fakes::OfflineInternet offline;
    fakes::ScriptedFileChooser chooser;
    sys::InternetTransfer* internet = &offline;
    QSize screen{forms::toTwips(1280), forms::toTwips(1024)};
    int endCalls = 0;
    std::unique_ptr<Form1> form;

    // By bytes: QTemporaryDir cannot remove a file whose name is not UTF-8, and would leave the
    // whole folder behind.
    ~AlbumFixture() override {
        form.reset();
        std::error_code ignored;
        std::filesystem::remove_all(tmp.path().toStdString(), ignored);
    }

    void SetUp() override {
        root = tmp.path() + "/zu";
        QDir().mkpath(root);
        registry = std::make_unique<sys::IniRegistry>(sys::IniRegistry::atFile(tmp.path() + "/zu.ini"));
    }

    QString path(const QString& rel) const { return root + "/" + rel; }
    sys::FilePath file(const QString& rel) const { return sys::FilePath(path(rel)); }

    void writeFile(const QString& rel, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path(rel)).absolutePath());
        QFile f(path(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // A picture of one colour, in the format its extension names (BMP for .gif/.tif stand-ins is fine:
    // the loader decides by content).
    void writePicture(const QString& rel, int w, int h, QRgb color) {
        QDir().mkpath(QFileInfo(path(rel)).absolutePath());
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(color);
        const QString lower = rel.toLower();
        const char* format = lower.endsWith("png") ? "PNG" : lower.endsWith("bmp") ? "BMP" : lower.endsWith("jpg") || lower.endsWith("jpeg") ? "JPG" : "PNG";
        ASSERT_TRUE(img.save(path(rel), format));
    }

    AlbumServices services() {
        return AlbumServices{sys::AppFolder(root), prompter, launcher, *registry, clock, sleeper, random, midi,
                             *internet, screen, [this] { ++endCalls; }, &chooser, &compressor};
    }

    Form1& makeForm() {
        form = std::make_unique<Form1>(services());
        return *form;
    }

    Form1& start() {
        makeForm();
        form->Load();
        return *form;
    }

    static QStringList items(const forms::ListBox& list) {
        QStringList out;
        for (int i = 0; i < list.ListCount(); ++i)
            out << list.List(i);
        return out;
    }
};
