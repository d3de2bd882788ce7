#pragma once

#include "tests/support/HermeticSound.h"

// ALSA's null device as the only one PortAudio finds, on the hermetic set-up of
// tests/support/HermeticSound.h: make it before the first PortAudio call of the case.
// That device is not paced: it drains as fast as the machine allows.
class NullAlsaHome : public testsound::ScopedSound {
public:
    NullAlsaHome() : testsound::ScopedSound(testsound::nullDevice()) {}
};
