// A PARL image whose values read as unsigned numbers (a BP8 -1 reads 255).
#pragma once

#include "zupkg/fund/parl/ZuParl.hpp"

namespace zupkg::fund::parl {

class ZuUnsignedParl : public ZuParl {
public:
    ZuUnsignedParl();
    ZuUnsignedParl(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth);
    explicit ZuUnsignedParl(const ZuConstVoxels& src);
    ZuUnsignedParl(const ZuUnsignedParl& src) = default;
    ~ZuUnsignedParl() override;

    using ZuParl::getValue;

    std::shared_ptr<ZuVoxels> clone() const override;
    int32_t getValue(int32_t x, int32_t y, int32_t z) const override;
    bool isSigned() const override;
    // Values differ from the buffer's.
    std::optional<Direct> directVoxels() const override { return std::nullopt; }
};

} // namespace zupkg::fund::parl
