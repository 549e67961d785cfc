// Helpers of the video tests: known frames, videos made from them with
// ffmpeg, frame counts from ffprobe, and guards for the process-wide state
// the tests change (failure mode, debug printer, environment).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "jsem/MemoryStream.hpp"
#include "jsem/PrintStream.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"

namespace videotest {

// Frame k of a known sequence in blue, green, red bytes, x fastest. Every
// channel varies with x, y and k; pixel (1, 1) of frame 0 is blue 10,
// green 20, red 200.
inline std::string knownFrame(int32_t w, int32_t h, int32_t k) {
    std::string bytes(static_cast<size_t>(w) * h * 3, '\0');
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            size_t i = (static_cast<size_t>(y) * w + x) * 3;
            bytes[i] = static_cast<char>((x * 7 + k * 3) & 255);
            bytes[i + 1] = static_cast<char>((y * 11 + k * 5) & 255);
            bytes[i + 2] = static_cast<char>((x * y + k * 13 + 40) & 255);
        }
    if (k == 0 && w > 1 && h > 1) {
        size_t i = (static_cast<size_t>(1) * w + 1) * 3;
        bytes[i] = 10;
        bytes[i + 1] = 20;
        bytes[i + 2] = static_cast<char>(200);
    }
    return bytes;
}

// The toolkit's packed colour of pixel (x, y) of known frame k.
inline int32_t knownValue(const std::string& frame, int32_t w, int32_t x, int32_t y) {
    size_t i = (static_cast<size_t>(y) * w + x) * 3;
    auto b = static_cast<uint8_t>(frame[i]), g = static_cast<uint8_t>(frame[i + 1]),
         r = static_cast<uint8_t>(frame[i + 2]);
    return r | g << 8 | b << 16;
}

struct Codec {
    const char* name;
    std::vector<std::string> args; // ffmpeg's output options
};

// What the test names show of a codec.
inline void PrintTo(const Codec& c, std::ostream* out) {
    *out << c.name;
}

// Lossless codecs in AVI: what is decoded is exactly what went in.
inline std::vector<Codec> losslessCodecs() {
    return {{"ffv1", {"-c:v", "ffv1", "-pix_fmt", "bgr0"}},
            {"rawvideo", {"-c:v", "rawvideo", "-pix_fmt", "bgr24"}}};
}

// Writes `count` known frames of w x h with the codec to path.
inline void makeVideo(const std::string& path, const Codec& codec, int32_t w, int32_t h, int32_t count) {
    std::string input;
    for (int32_t k = 0; k < count; ++k)
        input += knownFrame(w, h, k);
    std::vector<std::string> argv = {
        "ffmpeg",   "-v",       "error", "-y", "-f",
        "rawvideo", "-pix_fmt", "bgr24", "-s", std::to_string(w) + "x" + std::to_string(h),
        "-r",       "10",       "-i",    "-"};
    argv.insert(argv.end(), codec.args.begin(), codec.args.end());
    argv.push_back(path);
    testsupport::CommandResult r = testsupport::runCommand(argv, input);
    ASSERT_EQ(r.status, 0) << r.err;
}

// The number of frames ffprobe decodes in the file.
inline int32_t ffprobeFrames(const std::string& path) {
    testsupport::CommandResult r =
        testsupport::runCommand({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                 "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", path});
    EXPECT_EQ(r.status, 0) << r.err;
    return std::atoi(r.out.c_str());
}

// Sets the failure-treating mode for the guard's life.
class ModeGuard {
public:
    explicit ModeGuard(int32_t mode) : old_(zupkg::fund::debug::ZuDebug::selectExceptionTreater(mode)) {}
    ~ModeGuard() { zupkg::fund::debug::ZuDebug::selectExceptionTreater(old_); }

private:
    int32_t old_;
};

// Sends the debug print stream to memory for the guard's life.
class PrinterCapture {
public:
    PrinterCapture() : old_(zupkg::fund::debug::ZuDebug::getPrinter()) {
        auto out = std::make_unique<jsem::MemoryOutputStream>();
        mem_ = out.get();
        zupkg::fund::debug::ZuDebug::setPrinter(std::make_shared<jsem::PrintStream>(std::move(out), true));
    }
    ~PrinterCapture() { zupkg::fund::debug::ZuDebug::setPrinter(old_); }
    std::string text() const { return mem_->bytes(); }

private:
    zupkg::fund::debug::ZuDebug::Printer old_;
    jsem::MemoryOutputStream* mem_;
};

// Sets (or, with no value, removes) an environment variable for the guard's life.
class EnvGuard {
public:
    EnvGuard(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* v = std::getenv(name)) old_ = v;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~EnvGuard() {
        if (old_)
            ::setenv(name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }

private:
    std::string name_;
    std::optional<std::string> old_;
};

// The failure's cause chain as type names, outermost first.
inline std::vector<std::string> causeTypes(const jsem::Failure& f) {
    std::vector<std::string> types = {f.typeName()};
    for (auto c = f.cause(); c; c = c->cause())
        types.push_back(c->typeName());
    return types;
}

} // namespace videotest
