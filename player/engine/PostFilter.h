// The decoder's post-filter mode as the settings, the menu items and "-postfilter" give it, and
// the one rule for what a source is told for each mode.
#pragma once

// Any other number is kept as given and reaches the source unchanged (its decoder then filters
// nothing); the menus check no item for it.
enum class PostFilter : int { None = 0, Deblock = 1, Dering = 2, Both = 3, Automatic = 4 };

// When a source is told the mode.
enum class PostFilterMoment {
    Open,     // the source is made or handed to the engine: it gets the mode itself, and its
              // decoder filters Automatic as Both
    Change,   // the setting changes while it plays: Automatic reaches it as Both
};

// What the source gets for a mode. Lateness later turns an automatic filter off (None) without
// changing the setting.
constexpr int sourcePostFilter(PostFilter mode, PostFilterMoment when)
{
    if (mode == PostFilter::Automatic && when == PostFilterMoment::Change)
        return static_cast<int>(PostFilter::Both);
    return static_cast<int>(mode);
}
