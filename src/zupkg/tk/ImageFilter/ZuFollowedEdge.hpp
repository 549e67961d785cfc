// One point of an edge followed through a pixel image: its column, row and
// pixel value. Edge following makes every point through newFollowedEdge on
// a prototype, so a derived class gets points of its own kind.
#pragma once

#include <cstdint>
#include <memory>

namespace zupkg::tk::ImageFilter {

class ZuFollowedEdge {
public:
    ZuFollowedEdge() = default;
    ZuFollowedEdge(int32_t x, int32_t y, int32_t v) : _x(x), _y(y), _v(v) {}
    virtual ~ZuFollowedEdge() = default;

    virtual std::shared_ptr<ZuFollowedEdge> newFollowedEdge(int32_t x, int32_t y, int32_t v) const {
        return std::make_shared<ZuFollowedEdge>(x, y, v);
    }
    virtual int32_t v() const { return _v; }
    virtual int32_t x() const { return _x; }
    virtual int32_t y() const { return _y; }

    int32_t _x = 0;
    int32_t _y = 0;
    int32_t _v = 0;
};

} // namespace zupkg::tk::ImageFilter
