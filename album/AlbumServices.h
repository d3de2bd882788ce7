#pragma once
#include "platform/midi/MidiDevice.h"
#include "platform/system/AppFolder.h"
#include "platform/system/Clock.h"
#include "platform/system/Internet.h"
#include "platform/system/Launcher.h"
#include "platform/system/Prompter.h"
#include "platform/system/Registry.h"

#include <QSize>
#include <functional>

namespace forms {
class FileChooser;
}

// What the album program needs from the outside world; main builds the real ones, tests
// replace those that cannot run headless or deterministically.
struct AlbumServices {
    sys::AppFolder app;
    sys::Prompter& prompter;
    sys::Launcher& launcher;
    sys::Registry& registry;
    sys::Clock& clock;
    sys::Sleeper& sleeper;
    sys::Random& random;
    midi::MidiDevice& midi;
    sys::InternetTransfer& internet;
    QSize screenTwips;                 // the screen's size as the layout sees it
    std::function<void()> endProgram;  // ends the program at once
    forms::FileChooser* fileChooser = nullptr;   // the common file dialog
};
