#include "BoxFade.h"

#include "Composer.h"

namespace compose {

void fadeStep(forms::PictureBox& source, forms::PictureBox& destination, int alpha) {
    // Every step blends from what a clear shows. When that is the destination's picture, the
    // step reads it and writes the surface once, in place of a clear and a blend over it.
    const QImage* cleared = destination.ClearedImage();
    if (cleared && fadeOnto(destination.Image(), *cleared, source.Image(), alpha)) {
        destination.CurrentX = destination.CurrentY = 0;
    } else {
        destination.Cls();
        fadeOver(destination.Image(), source.Image(), alpha);
    }
}

} // namespace compose
