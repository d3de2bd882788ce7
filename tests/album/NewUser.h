#pragma once
// A new user of zu on a real X server: a fresh copy of the built application folder, settings
// in a temporary home, Qt's own message boxes and file dialog; the programs zu would start, the
// music device and the network are fakes.
#include "album/Form1.h"
#include "platform/forms/FileChooser.h"
#include "platform/forms/Twips.h"
#include "platform/system/Registry.h"
#include "tests/fakes/Fakes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

struct NewUser {
    QTemporaryDir tmp;
    QString app = tmp.path() + "/app";
    sys::QtPrompter prompter;
    fakes::RecordingLauncher launcher;
    sys::IniRegistry registry = sys::IniRegistry::atFile(tmp.path() + "/zu.ini");
    sys::SteadyClock clock;
    sys::ThreadSleeper sleeper;
    sys::SeededRandom random;
    fakes::FakeMidi midi;
    fakes::OfflineInternet internet;
    forms::QtFileChooser chooser;
    std::unique_ptr<Form1> form;

    bool copyApplication() { return QProcess::execute("cp", {"-a", QString(ZU_APP_DIR), app}) == 0; }

    bool writeFile(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }

    // An empty folder in the build tree for what a test keeps to be looked at.
    static QString keptFolder(const QString& name) {
        const QString out = QString(ZU_TEST_BINARY_DIR) + "/tests/album/" + name;
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        return out;
    }

    // True once the slideshow has prepared the standard pictures 1 to count of an album.
    bool standardPicturesMade(int album, int count) const {
        for (int n = 1; n <= count; ++n)
            if (!QFileInfo::exists(app + QStringLiteral("/jpg-s/%1-%2.bmp").arg(album).arg(n, 2, 10, QLatin1Char('0'))))
                return false;
        return true;
    }

    // The main window on a 1280 x 1024 screen, loaded and shown.
    Form1& start() {
        AlbumServices services{sys::AppFolder(app), prompter, launcher, registry, clock, sleeper, random, midi,
                               internet, QSize(forms::toTwips(1280), forms::toTwips(1024)), [] {}, &chooser};
        form = std::make_unique<Form1>(services);
        prompter.setParent(form->window());
        form->Load();
        form->Show();
        return *form;
    }
};
