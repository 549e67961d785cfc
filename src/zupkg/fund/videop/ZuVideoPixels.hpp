// Frame sources: pixel images whose content is the latest frame grabbed from
// a camera or a video file.
//
// The caller starts a source with grabFirst(), moves on with grabNext() and
// ends it with stop(); between grabs the ordinary accessors read the frame.
// None of the three throws: failures go to ZuDebug::treatException and give
// false.
#pragma once

#include "zupkg/fund/pixels/ZuConstPixels.hpp"

namespace zupkg::fund::videop {

class ZuVideoPixels : public virtual pixels::ZuPixels {
public:
    // Starts the source and grabs the first frame; true when one is available.
    virtual bool grabFirst() = 0;
    // Grabs the next frame; false when none came.
    virtual bool grabNext() = 0;
    virtual void stop() = 0;
};

} // namespace zupkg::fund::videop
