// Pictures decoded by their content (GIF, JPEG, PNG and whatever else the
// codecs take), whole and row by row into a sink.
#include <vector>

#include "FuzzSupport.hpp"
#include "codec/ImageCodec.hpp"

namespace {

// Holds the decoder to its row contract: finished ranges must follow on without gap or overlap and
// stay within the height. After rows 0 to 8, the next range must start at 8.
class Sink : public codec::RgbaSink {
public:
    uint8_t* pixels(int32_t width, int32_t height) override {
        if (width < 0 || height < 0) std::abort();
        // Widening before the multiplication matters: 40000 x 40000 x 4 bytes doesn't fit in 32
        // bits.
        buffer.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
        rows = height;
        return buffer.data();
    }
    void rowsDone(int32_t from, int32_t to) override {
        if (from != next || to < from || to > rows) std::abort();
        next = to;
    }

private:
    std::vector<uint8_t> buffer;
    int32_t rows = 0;
    int32_t next = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes = fuzz::bytesOf(data, size);
    fuzz::guarded([&] {
        if (size % 2 == 0) {
            const auto image = codec::decodeImage(bytes);
            // The decoded image holds one element per pixel, not four bytes. abort isn't an
            // exception, so guarded can't swallow a mismatch.
            if (image && image->pixels.size() !=
                             static_cast<size_t>(image->width) * static_cast<size_t>(image->height))
                std::abort();
        } else {
            Sink sink;
            (void)codec::decodeImage(bytes, sink);
        }
    });
    return 0;
}
