// The particle atlas layout: growth from 128, spacing, the backend's limit.
#include <gtest/gtest.h>

#include "graphics/packing/particleatlas.h"
#include "testutil/capturedlog.h"

namespace {

// Each picture takes one extra pixel to the right and below. Four of 100 x 100 need 2 * 101 = 202
// and fit a side of 256; a fifth forces 512. A picture that can never fit the limit does not
// enlarge the atlas: beside the 300 wide one, the small picture still gets a side of 128.
TEST(ParticleAtlas, SmallestSideThatHoldsAll) {
    struct Case {
        std::vector<wxSize> sizes;
        int maxSide;
        int side;
        int placed;
    } cases[] = {
        {{wxSize(100, 100), wxSize(20, 20)}, 4096, 128, 2},
        {std::vector<wxSize>(4, wxSize(100, 100)), 4096, 256, 4},
        {std::vector<wxSize>(5, wxSize(100, 100)), 4096, 512, 5},
        {{wxSize(127, 127)}, 4096, 128, 1},
        {{wxSize(128, 10)}, 4096, 256, 1},  // the spacing pixel makes it 129 wide
        // The backend's limit stops the growth; what does not fit is left out.
        {std::vector<wxSize>(5, wxSize(100, 100)), 256, 256, 4},
        {{wxSize(300, 10), wxSize(10, 10)}, 256, 128, 1},
        {{wxSize(0, 10)}, 256, 0, 0},
    };
    for (const Case& c : cases) {
        // A fresh log for each case keeps an earlier message from satisfying the check at the end.
        CapturedLog log;
        TParticleAtlasLayout layout;
        const bool any = LayoutParticleAtlas(c.sizes, c.maxSide, layout);
        // One placed picture is enough for success, even when others are left out.
        EXPECT_EQ(any, c.placed > 0);
        EXPECT_EQ(layout.side, c.side) << c.sizes.size() << " pictures, limit " << c.maxSide;
        int placed = 0;
        for (size_t i = 0; i < layout.places.size(); ++i) {
            const wxRect& r = layout.places[i];
            // Places run parallel to the sizes; a width of 0 marks a picture without a place.
            if (r.width == 0)
                continue;
            ++placed;
            EXPECT_EQ(r.width, c.sizes[i].width);
            EXPECT_LE(r.x + r.width + 1, layout.side);
            EXPECT_LE(r.y + r.height + 1, layout.side);
            for (size_t j = 0; j < i; ++j) {
                const wxRect& o = layout.places[j];
                if (o.width > 0) {
                    // Both rectangles are widened by the spacing, so neighbours must keep at least
                    // one pixel between them.
                    EXPECT_FALSE(wxRect(r.x, r.y, r.width + 1, r.height + 1)
                                     .Intersects(wxRect(o.x, o.y, o.width + 1, o.height + 1)));
                }
            }
        }
        EXPECT_EQ(placed, c.placed);
        if (placed < static_cast<int>(c.sizes.size())) {
            EXPECT_TRUE(log.Contains("left out")) << log.Text();
        }
    }
}

}  // namespace
