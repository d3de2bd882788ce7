#include "Form1.h"

#include "platform/avifile/AviFile.h"
#include "platform/forms/FileChooser.h"
#include "platform/forms/QtTranslation.h"

#include "platform/midi/FluidSynthMidi.h"
#include "platform/forms/Twips.h"
#include "platform/log/Log.h"
#include "platform/sound/SoundLibraryLog.h"
#include "platform/system/SoundServers.h"

#include <QApplication>
#include <QScreen>
#include <clocale>

int main(int argc, char** argv) {
    // Before anything loads a sound library: a sound server that is not there is never started
    // or waited for.
    const auto soundServers = sys::preventSoundServerStart();
    // FluidSynth's drivers probe ALSA, JACK and PulseAudio, which print what they miss: that
    // goes into our log, and the music says once in its own words when there is no sound.
    sound::routeSoundLibraryLog(lcAlbum());
    QApplication app(argc, argv);
    // Numbers in files and URLs are always read and written in the C locale.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("zu"));
    zulog::routeFfmpegLog(lcExport());
    // The album speaks Chinese: so do Qt's file dialog and buttons.
    forms::QtTranslation qtTexts;
    qtTexts.load(QStringLiteral("zh_CN"));

    sys::QtPrompter prompter;
    sys::ProcessLauncher launcher;
    sys::IniRegistry registry(QStringLiteral("zu"));
    sys::SteadyClock clock;
    sys::ThreadSleeper sleeper;
    sys::SeededRandom random;
    midi::FluidSynthMidi music;
    forms::QtFileChooser fileChooser;
    sys::QtInternetTransfer internet(10000);
    const QSize screen = QApplication::primaryScreen()->size();

    bool ended = false;
    AlbumServices services{sys::AppFolder(QCoreApplication::applicationDirPath()),
                           prompter, launcher, registry, clock, sleeper, random, music, internet,
                           QSize(forms::toTwips(screen.width()), forms::toTwips(screen.height())),
                           [&ended] {
                               ended = true;
                               QCoreApplication::exit(0);
                           },
                           &fileChooser};
    avi::QtCompressorDialog compressorDialog;
    services.compressorDialog = &compressorDialog;
    Form1 form(services);
    prompter.setParent(form.window());
    form.Load();
    if (ended || form.Ended)
        return 0;
    form.Show();
    return QApplication::exec();
}
