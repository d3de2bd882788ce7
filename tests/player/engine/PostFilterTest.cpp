// What a source is told for each post-filter mode, at an open and on a change.
#include "player/engine/PostFilter.h"

#include <gtest/gtest.h>

TEST(PostFilterRule, AutomaticReachesAPlayingSourceAsBothAndAnOpenedOneAsItself)
{
    struct Row { int mode; int atOpen; int onChange; };
    const Row rows[] = {
        {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 3},
        // Numbers outside the modes pass as given: the decoder filters nothing for them.
        {5, 5, 5}, {-1, -1, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << r.mode);
        const auto mode = static_cast<PostFilter>(r.mode);
        EXPECT_EQ(sourcePostFilter(mode, PostFilterMoment::Open), r.atOpen);
        EXPECT_EQ(sourcePostFilter(mode, PostFilterMoment::Change), r.onChange);
    }
}
