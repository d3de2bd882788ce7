#pragma once
// One step of the fade between two picture boxes, as the slideshow and the export draw it.
#include "platform/forms/PictureBox.h"

namespace compose {

// Blends source at alpha over what a clear of destination shows, without a refresh.
void fadeStep(forms::PictureBox& source, forms::PictureBox& destination, int alpha);

} // namespace compose
