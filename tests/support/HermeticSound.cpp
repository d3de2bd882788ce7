#include "tests/support/HermeticSound.h"

#include <cstdio>

namespace testsound {

const SoundFolder& processSound()
{
    // No device; made on first use and kept to the end of the process; children inherit it.
    static const ScopedSound sound;
    return sound.folder();
}

namespace {
// Before main: before gtest, Qt or any fixture can touch a sound library.
const bool installed = [] {
    if (!processSound().made())
        std::fprintf(stderr, "hermetic sound: no private folder could be made; the machine's set-up is used\n");
    return true;
}();
} // namespace

} // namespace testsound
