// The colour a setter promises for a value: exactly what its setValue then
// writes at any point, with nothing else written, and no promise from a
// setter whose writes are not that simple.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "zupkg/fund/winv/AreaTestSupport.hpp"
#include "zupkg/fund/winv/ZuValueSetter.hpp"
#include "zupkg/fund/winv/ZuVoxelArea.hpp"

namespace {

using namespace zupkg::fund::winv;
using areatest::Depth;
using areatest::volume;

ZuRange range(std::vector<int32_t> ends) {
    return std::make_shared<std::vector<int32_t>>(std::move(ends));
}

// A grey setter that changes nothing, yet is not the grey setter itself.
class OwnGrey : public ZuNormalizedGrayDisplayValueSetter {
public:
    OwnGrey() : ZuNormalizedGrayDisplayValueSetter(-100, 100) {}
};

struct ColourCase {
    const char* name;
    std::function<std::shared_ptr<ZuValueSetter>()> make;
    bool onCurrentSlice; // a promise for the area's slice
    bool onOtherSlice;   // and for another one
};

TEST(SetterColours, PromiseIsWhatSetValueWrites) {
    const ColourCase cases[] = {
        {"direct display", [] { return std::make_shared<ZuDirectDisplayValueSetter>(); }, true, true},
        {"grey", [] { return std::make_shared<ZuNormalizedGrayDisplayValueSetter>(-1000, 20000); }, true,
         false},
        {"grey of equal ends", [] { return std::make_shared<ZuNormalizedGrayDisplayValueSetter>(30, 30); },
         true, false},
        {"grey, downward",
         [] { return std::make_shared<ZuNormalizedGrayDisplayValueSetter>(INT_MAX, INT_MIN); }, true, false},
        {"masked grey",
         [] {
             auto s = std::make_shared<ZuMaskableNormalizedGrayDisplayValueSetter>(-50, 50);
             s->setBitMask(0xff00ff);
             return s;
         },
         true, false},
        {"pseudo colour 1", [] { return std::make_shared<ZuPseudoColor1DisplayValueSetter>(); }, true, true},
        {"pseudo colour 2",
         [] {
             return std::make_shared<ZuPseudoColor2DisplayValueSetter>(range({-100, 120}));
         },
         true, true},
        {"pseudo colour 2 reversed",
         [] {
             return std::make_shared<ZuPseudoColor2ReversedDisplayValueSetter>(range({-100, 120}));
         },
         true, true},
        {"pseudo colour 3",
         [] {
             return std::make_shared<ZuPseudoColor3DisplayValueSetter>(range({5, 5}));
         },
         true, true},
        {"pseudo colour 4",
         [] {
             return std::make_shared<ZuPseudoColor4DisplayValueSetter>(range({0, 90}));
         },
         true, true},
        // Writes the volume too, or calls a mapping of its own: no promise.
        {"direct value", [] { return std::make_shared<ZuDirectValueSetter>(); }, false, false},
        {"duplication",
         [] {
             return std::make_shared<ZuMemoryValueDuplicationValueSetter>(
                 std::make_shared<ZuNormalizedGrayDisplayValueSetter>(-50, 50));
         },
         false, false},
        {"derived grey", [] { return std::make_shared<OwnGrey>(); }, false, false},
        // setValue would fail on a short or missing range: no promise.
        {"grey, short range", [] { return std::make_shared<ZuNormalizedGrayDisplayValueSetter>(range({1})); },
         false, false},
        {"pseudo colour 2, no range",
         [] { return std::make_shared<ZuPseudoColor2DisplayValueSetter>(nullptr); }, false, false},
    };
    const int32_t values[] = {0, 1, -1, 29, 30, 31, 45, 120, 255, 1000, -100000, INT_MIN, INT_MAX};
    for (const ColourCase& c : cases) {
        for (int32_t z : {1, 0}) {
            for (int32_t value : values) {
                SCOPED_TRACE(std::string(c.name) + ", slice " + std::to_string(z) + ", value " +
                             std::to_string(value));
                auto v = volume(3, 2, 2, Depth::BP32, {7, -8, 9, 10, 11, 12});
                // Set after the area's first refresh, which a failing setter would end.
                ZuVoxelArea area(v, std::make_shared<ZuDirectDisplayValueSetter>());
                area.setValueSetter(c.make());
                area.fixZ(1);
                std::vector<uint32_t> disp(6, 0x123456);
                area.displayBuffer() = disp;
                const auto colour = area.getValueSetter()->displayColourOf(area, z, value);
                EXPECT_EQ(colour.has_value(), z == 1 ? c.onCurrentSlice : c.onOtherSlice);
                if (!colour) continue;
                area.getValueSetter()->setValue(area, 1, 1, z, value);
                disp[4] = static_cast<uint32_t>(*colour);
                EXPECT_EQ(area.displayBuffer(), disp);
                for (int32_t i = 0; i < 12; ++i)
                    EXPECT_EQ(v->getValue(i % 3, i / 3 % 2, i / 6),
                              (std::vector<int32_t>{7, -8, 9, 10, 11, 12})[i % 6]);
            }
        }
    }
}

} // namespace
