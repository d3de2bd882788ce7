#pragma once
// The album's main window on the real services, in an application folder of its own that goes
// with the object. Sleeps cost nothing and the random numbers are seeded, so runs compare.
#include "album/Form1.h"
#include "platform/midi/FluidSynthMidi.h"

#include <QSize>
#include <QTemporaryDir>

#include <memory>

namespace benchalbum {

class NoSleep : public sys::Sleeper {
public:
    void sleepMs(int) override {}
};

struct AlbumBench {
    QTemporaryDir tmp;
    sys::QtPrompter prompter;
    sys::ProcessLauncher launcher;
    std::unique_ptr<sys::IniRegistry> registry =
        std::make_unique<sys::IniRegistry>(sys::IniRegistry::atFile(tmp.path() + "/zu.ini"));
    sys::SteadyClock clock;
    NoSleep sleeper;
    sys::SeededRandom random{7};
    midi::FluidSynthMidi music;
    sys::QtInternetTransfer internet{1000};
    std::unique_ptr<Form1> form;

    // Made once the folder holds what the window reads at start.
    void makeForm()
    {
        AlbumServices s{sys::AppFolder(tmp.path()), prompter, launcher, *registry, clock, sleeper, random, music,
                        internet, QSize(19200, 15360), {}};
        form = std::make_unique<Form1>(s);
    }
};

} // namespace benchalbum
