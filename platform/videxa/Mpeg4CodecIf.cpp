/*
 * Thin entry points around one control object: creation, destruction, and decode and status calls,
 * which pass through to the control's state object that does each step and keeps the status.
 */
#include "platform/videxa/Mpeg4CodecIf.h"

#include <new>

#include "platform/videxa/Mpeg4DecoderState.h"

Mpeg4CodecIf* Mpeg4CodecIf::createInstance(int) { return new (std::nothrow) Mpeg4CodecIf(); }

void Mpeg4CodecIf::destroyInstance(Mpeg4CodecIf** codec) {
    if (!codec)
        return;
    // The caller's pointer is cleared, so a second destroy call deletes null, which does nothing.
    delete *codec;
    *codec = nullptr;
}

Mpeg4DecoderControl* Mpeg4CodecIf::getControl(int which, int reserved) {
    return which == 2 && reserved == 0 ? &control_ : nullptr;
}

int Mpeg4CodecIf::decode(int* flag) {
    if (flag)
        *flag = 1;
    return control_.s_->step();
}

int Mpeg4CodecIf::getStatus() { return control_.s_->status; }
