#pragma once

class CBitmap;

// Bitmap sets owned by a control. The same bitmap may appear in several slots, and a new set
// may repeat bitmaps of the old one: each is destroyed once, and only when no slot keeps it.
void destroyOwnedBitmaps(CBitmap** held, int count);
void replaceOwnedBitmaps(CBitmap** held, CBitmap* const* fresh, int count);
