// Helpers of the image-format tests: images to bytes and back, a stream
// that hands out one byte per read and cannot tell its length, the outcome
// of a read that may fail, and standard streams redirected in a child.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>

#include "jsem/Failure.hpp"
#include "jsem/MemoryStream.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/voxels/ZuArray3.hpp"
#include "zupkg/fund/voxels/ZuVoxels.hpp"

namespace formattesting {

using zupkg::fund::voxels::ZuConstVoxels;
using zupkg::fund::voxels::ZuVoxels;

inline std::string bytesOf(const ZuConstVoxels& image) {
    jsem::MemoryOutputStream out;
    image.writeVoxels(out);
    return out.bytes();
}

// Hands out the bytes one at a time, as a slow pipe would.
class OneByteInputStream : public jsem::InputStream {
public:
    explicit OneByteInputStream(std::string bytes) : bytes_(std::move(bytes)) {}
    using InputStream::read;
    size_t read(void* buf, size_t n) override {
        if (n == 0 || pos_ == bytes_.size()) return 0;
        static_cast<char*>(buf)[0] = bytes_[pos_++];
        return 1;
    }

private:
    std::string bytes_;
    size_t pos_ = 0;
};

// Takes `room` bytes, then fails every write (a full disk); a failing flush too once full.
class FullOutputStream : public jsem::OutputStream {
public:
    explicit FullOutputStream(size_t room) : room_(room) {}
    using OutputStream::write;
    void write(const void*, size_t n) override {
        if (n > room_) {
            room_ = 0;
            full_ = true;
            throw jsem::IOError("No space left on device");
        }
        room_ -= n;
    }
    void flush() override {
        if (full_) throw jsem::IOError("No space left on device");
    }

private:
    size_t room_;
    bool full_ = false;
};

enum class Feed { Memory, OneByte };

inline std::unique_ptr<jsem::InputStream> streamOf(const std::string& bytes, Feed feed) {
    if (feed == Feed::Memory) return std::make_unique<jsem::MemoryInputStream>(bytes);
    return std::make_unique<OneByteInputStream>(bytes);
}

// "ok" when the read returned, else the dotted name of the failure raised.
// Any exception that is no failure of ours (std::bad_alloc among them) is
// reported as "foreign <what()>" so a test can reject it.
inline std::string outcome(const std::function<void()>& read) {
    try {
        read();
        return "ok";
    } catch (const jsem::Failure& f) {
        return f.typeName();
    } catch (const std::exception& e) {
        return std::string("foreign ") + typeid(e).name() + " " + e.what();
    }
}

// The failure's cause's type name when it has one, else "".
inline std::string causeName(const std::function<void()>& read) {
    try {
        read();
    } catch (const jsem::Failure& f) {
        return f.cause() ? f.cause()->typeName() : "";
    }
    return "";
}

// The message of the failure raised, or "no failure".
inline std::string messageOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const jsem::Failure& f) {
        return f.message().value_or("");
    }
    return "no failure";
}

// The array limit lowered for one test, so that sizes a header may claim on
// a stream of unknown length stay cheap to refuse.
class ArrayLimit {
public:
    explicit ArrayLimit(int64_t bytes) : old_(zupkg::fund::voxels::ZuArrayLimit::maxBytes()) {
        zupkg::fund::voxels::ZuArrayLimit::setMaxBytes(bytes);
    }
    ~ArrayLimit() { zupkg::fund::voxels::ZuArrayLimit::setMaxBytes(old_); }

private:
    int64_t old_;
};

using testsupport::inChildWithFd;

} // namespace formattesting
