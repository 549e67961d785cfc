// The frame sources: camera pseudo-file names, the back end chosen by
// ZUVIDEO_PIXELS, ordinary images driven like sources, and frames grabbed
// from real video files through the capture library. Suites whose names
// begin with VideoCapture need the capture library; the others must pass
// without it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "VideoTestSupport.hpp"
#include "zupkg/fund/debug/ZuException.hpp"
#include "zupkg/fund/pixels/ZuAbstPixels.hpp"
#include "zupkg/fund/pixels/ZuMemoryPixelBufferm.hpp"
#include "zupkg/fund/videop/CaptureLibrary.hpp"
#include "zupkg/fund/videop/ZuVideoPixelMacro.hpp"
#include "zupkg/fund/videop/ZuVideoPixelsGrab.hpp"
#include "zupkg/fund/videop/ZuVideoPixelsWC.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBufferm.hpp"

using namespace zupkg::fund;
using videop::CaptureFrame;
using videop::ZuAbstVideoPixels;
using videop::ZuVideoPixelMacro;
using videop::ZuVideoPixelsGrab;
using videop::ZuVideoPixelsWC;
using voxels::Path;
using voxels::ZuConstVoxels;
using namespace videotest;

namespace {

// The expected message byte for byte, which the test below turns back with fromHex(). Kept as hex,
// the expectation does not depend on the character encoding this source file is saved in.
const char* const kNotFoundHex =
    "417070726f70726961746520696d61676520636c617373657320617265206e6f7420666f756e642e2028"
    "1b2442452c405a244a3268417c252f25692539242c382b4955242b246a245e243b2473212"
    "51b284229";

// A camera name yields its device number and any other name -1, while no name at all means camera
// 0. Letter case, a folder in front and an extension behind do not matter, and leading zeros stay
// decimal: "0042" is 42.
TEST(VideoNames, ComposeAndParseTable) {
    EXPECT_EQ(ZuVideoPixelMacro::composeVideoName(3), "zuvideo_pixels_device_3");
    EXPECT_EQ(ZuVideoPixelMacro::composeVideoName(0), "zuvideo_pixels_device_0");
    struct Case {
        Path name;
        int32_t number;
    } cases[] = {
        {std::nullopt, 0},
        {"zuvideo_pixels_device_3", 3},
        {"C:/cams/ZuVideo_Pixels_Device-12.txt", 12},
        {"movie.avi", -1},
        {"", -1},
        {"/tmp/cams/ZUVIDEO_PIXELS_DEVICE_7", 7},
        {"zu-video_x-pixels device #5 (front)", 5},
        {"zuvideo_pixels_device_0042", 42},
        {"zuvideo_pixels_device_", -1},   // no number
        {"zuvideopixels_device_1", -1},   // no "_" between video and pixels
        {"pixels_device_1_zuvideo_", -1}, // the words out of order
        {"zuvideo_pixels_device_2147483647", 2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.value_or("(none)"));
        EXPECT_EQ(ZuVideoPixelMacro::parseVideoName(c.name), c.number);
        // The base class has its own entry point for the same parsing, and the two must agree on
        // each row.
        EXPECT_EQ(ZuAbstVideoPixels::parseVideoName(c.name), c.number);
    }
    EXPECT_EQ(ZuVideoPixelMacro::parseVideoName(ZuVideoPixelMacro::composeVideoName(123)), 123);
}

TEST(VideoNames, NumberBeyond32BitsIsNumberFormatFailure) {
    // One more than INT32_MAX, the largest number the table above accepts. The overflow must be a
    // failure of its own: a result of -1 would let callers take the name for an ordinary file.
    EXPECT_THROW(ZuVideoPixelMacro::parseVideoName("zuvideo_pixels_device_2147483648"),
                 jsem::NumberFormatError);
    EXPECT_THROW(ZuVideoPixelMacro::parseVideoName("zuvideo_pixels_device_99999999999"),
                 jsem::NumberFormatError);
}

TEST(VideoNames, NotFoundMessageBytes) {
    EXPECT_EQ(videop::notFoundMessage(), testsupport::fromHex(kNotFoundHex));
    // The cause is an arbitrary failure of another type, so finding jsem.IndexError beneath proves
    // that the argument is passed on and not replaced.
    jsem::IOError f = videop::notFoundFailure(std::make_shared<jsem::IndexError>("x"));
    EXPECT_EQ(f.message().value_or(""), videop::notFoundMessage());
    ASSERT_TRUE(f.cause());
    EXPECT_STREQ(f.cause()->typeName(), "jsem.IndexError");
}

// Frames that no grabber gave, to read the layouts the library may hand out.
TEST(VideoFrames, PackedColoursOfFrameLayouts) {
    // Two rows of two pixels, rows 8 bytes apart (2 bytes of padding).
    const uint8_t colour[] = {10, 20, 200, 1, 2, 3, 0xEE, 0xEE, 255, 0, 128, 0, 0, 0, 0xEE, 0xEE};
    // One byte per pixel here, with rows 4 bytes apart, so again 2 bytes of padding follow each
    // row.
    const uint8_t grey[] = {200, 7, 0xEE, 0xEE, 0, 255, 0xEE, 0xEE};
    // The values are width, height, channels, bytes from row to row, and the data. Pixel (0, 1)
    // starts at 1 * 8 + 0 * 3 = 8, where blue 255, green 0, red 128 pack to 0xff0080. Without the
    // padding the read would start at byte 6 and meet 0xEE.
    CaptureFrame three{2, 2, 3, 8, colour};
    // A single channel is returned as the plain grey value: 200 stays 200 and is not spread over
    // three colour bytes.
    CaptureFrame one{2, 2, 1, 4, grey};
    struct Case {
        const CaptureFrame* frame;
        int32_t x, y, value;
    } cases[] = {
        {&three, 0, 0, 0x0a14c8}, {&three, 1, 0, 0x010203}, {&three, 0, 1, 0xff0080}, {&three, 1, 1, 0},
        {&one, 0, 0, 200},        {&one, 1, 0, 7},          {&one, 0, 1, 0},          {&one, 1, 1, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frame->channels) + " channels at " + std::to_string(c.x) + "," +
                     std::to_string(c.y));
        EXPECT_EQ(videop::packedColourAt(*c.frame, c.x, c.y), c.value);
    }
    // The bulk copy must drop the row padding and write the pixels densely, x fastest: entry 2 of
    // a frame 2 wide is pixel (0, 1).
    for (const CaptureFrame* f : {&three, &one}) {
        int32_t all[4];
        videop::copyPackedColours(*f, all);
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_EQ(all[i], videop::packedColourAt(*f, i % 2, i / 2));
    }
}

TEST(VideoFrames, ReadsOutsideTheFrameAreIndexFailures) {
    const uint8_t bytes[6] = {};
    CaptureFrame f{2, 1, 3, 6, bytes};
    // Just outside each edge, then the ends of the int32_t range. The coordinates have to be
    // checked before they enter the offset arithmetic, since INT32_MAX times a row of 6 bytes no
    // longer fits 32 bits.
    const int32_t outside[][2] = {{-1, 0}, {2, 0}, {0, 1}, {0, -1}, {INT32_MIN, 0}, {0, INT32_MAX}};
    for (const auto& p : outside)
        EXPECT_THROW(videop::packedColourAt(f, p[0], p[1]), jsem::IndexError) << p[0] << "," << p[1];
}

TEST(VideoFrames, WebcamWordIntoToolkitPacking) {
    // The webcam's word has red in bits 16 to 23 and blue lowest, the toolkit's the other way
    // round, so red 0x11, green 0x22, blue 0x33 become 0x332211. The top byte is dropped; left in,
    // it would make the result negative.
    EXPECT_EQ(ZuVideoPixelsWC::packedColourOf(static_cast<int32_t>(0xff112233)), 0x332211);
    EXPECT_EQ(ZuVideoPixelsWC::packedColourOf(0x00ff0000), 0x0000ff);
    EXPECT_EQ(ZuVideoPixelsWC::packedColourOf(0x000000ff), 0xff0000);
    EXPECT_EQ(ZuVideoPixelsWC::packedColourOf(static_cast<int32_t>(0xffffffff)), 0xffffff);
}

// An image of no slices at all.
class NoSlices : public pixels::ZuAbstPixels {
public:
    // With zero slices there is no next slice to compute, which is what makes grabNext() fail with
    // an ArithmeticError below.
    int32_t zsize() const override { return 0; }
};

// An image that is no video source is driven by moving its current slice: grabFirst() goes to
// slice 0 and grabNext() one further, from the last slice back to the first.
TEST(VideoMacro, OrdinaryImagesStepThroughSlicesCyclically) {
    voxels::ZuMemoryVoxelBufferm vol(2, 2, 3, ZuConstVoxels::Depth::BP8);
    pixels::ZuMemoryPixelBufferm img(vol);
    ASSERT_EQ(img.zsize(), 3);
    // Start away from slice 0, otherwise grabFirst() could do nothing and still pass.
    img.fixZ(2);
    EXPECT_TRUE(ZuVideoPixelMacro::grabFirst(img));
    EXPECT_EQ(img.currentZ(), 0);
    // With 3 slices, four steps from slice 0 give 1, 2, then 3 wrapped to 0, then 1.
    const int32_t expected[] = {1, 2, 0, 1};
    for (int32_t z : expected) {
        EXPECT_TRUE(ZuVideoPixelMacro::grabNext(img));
        EXPECT_EQ(img.currentZ(), z);
    }
    // Stopping must not rewind: the image stays on the slice of the last step.
    ZuVideoPixelMacro::stop(img);
    EXPECT_EQ(img.currentZ(), 1);
}

TEST(VideoMacro, ImageWithoutSlicesFailsThroughTheTreater) {
    NoSlices img;
    {
        // In this mode the treater swallows the failure, and the caller learns of it only from the
        // false result.
        ModeGuard quiet(debug::ZuDebug::ET_NO_OPERATION);
        EXPECT_FALSE(ZuVideoPixelMacro::grabNext(img));
    }
    ModeGuard wrap(debug::ZuDebug::ET_WRAPPING);
    try {
        ZuVideoPixelMacro::grabNext(img);
        ADD_FAILURE() << "no failure";
    } catch (const debug::ZuExceptionWrapper& w) {
        // Exactly two entries: the arithmetic failure is wrapped once and has no further cause of
        // its own.
        EXPECT_EQ(causeTypes(w),
                  (std::vector<std::string>{"zupkg.fund.debug.ZuExceptionWrapper", "jsem.ArithmeticError"}));
    }
}

TEST(VideoMacro, SourcesWithoutGrabberFailThroughTheTreater) {
    // Sources built without arguments have no grabber. Their construction must work without the
    // capture library too, because this suite is also run where that library cannot be found.
    ZuVideoPixelsGrab grab;
    ZuVideoPixelsWC wc;
    PrinterCapture printed;
    ModeGuard quiet(debug::ZuDebug::ET_NO_OPERATION);
    // The calls go through the common base pointer, so the macro has to find out by itself that
    // these are video sources and not ordinary images.
    for (pixels::ZuPixels* p : std::vector<pixels::ZuPixels*>{&grab, &wc}) {
        EXPECT_FALSE(ZuVideoPixelMacro::grabFirst(*p));
        EXPECT_FALSE(ZuVideoPixelMacro::grabNext(*p));
        ZuVideoPixelMacro::stop(*p);
        // Unlike the grabbing calls above, reads do not pass through the treater: they throw even
        // in the mode that swallows failures.
        EXPECT_THROW(p->xsize(), jsem::NullReference);
        EXPECT_THROW(p->getValue(0, 0), jsem::NullReference);
        EXPECT_THROW(p->getValue(0, 0, 0), jsem::NullReference);
        // Depth and slice count are the same for each frame, so they can be answered before any
        // frame exists.
        EXPECT_EQ(p->depth(), ZuConstVoxels::Depth::BP32);
        EXPECT_EQ(p->zsize(), 1);
    }
}

TEST(VideoMacro, NoNameAndCameraNamesGiveNoImageFromTheBase) {
    // The base opens no cameras. For a name that means one, and no name means camera 0, it answers
    // null instead of failing.
    EXPECT_EQ(ZuAbstVideoPixels::readVideoPixels(std::nullopt), nullptr);
    EXPECT_EQ(ZuAbstVideoPixels::readVideoPixels("zuvideo_pixels_device_1.txt"), nullptr);
}

// ---------------------------------------------------------------------------
// With the capture library

TEST(VideoCaptureEnv, BackEndByEnvironmentTable) {
    // The variable unset and the variable empty differ: unset selects the grabber, while an empty
    // value is matched like any other and selects the webcam. The match ignores case and allows
    // text around "open" and "cv", but they must come in that order.
    struct Case {
        std::optional<std::string> value;
        bool webcam;
    } cases[] = {
        {std::nullopt, false}, {"opencv", false}, {"OpenCV2", false}, {"xx_open-cv_yy", false},
        {"webcam", true},      {"", true},        {"cvopen", true},   {"OPEN", true},
        {"opencv\n", true}, // "." stops at a line end, so the whole value does not match
    };
    // Whether the machine has a camera decides which outcome webcam mode must have, so the test
    // asks first and can run on either kind of machine.
    bool haveCamera = !videop::CaptureLibrary::listCameras().empty();
    for (const Case& c : cases) {
        // Both names stand for camera 0, so they must lead to the same result.
        for (const Path& name : {Path(std::nullopt), Path("zuvideo_pixels_device_0")}) {
            SCOPED_TRACE(c.value.value_or("(unset)") + " / " + name.value_or("(none)"));
            EnvGuard env("ZUVIDEO_PIXELS", c.value);
            // A new capture for each round, so that text() holds the mode line of this call alone.
            PrinterCapture printed;
            std::shared_ptr<pixels::ZuPixels> p;
            std::optional<jsem::IOError> failure;
            try {
                p = ZuVideoPixelMacro::readVideoPixelsAccordingToEnvValue(name);
            } catch (const jsem::IOError& e) {
                // Copied out of the handler so that the printed mode can be checked first, whether
                // or not opening succeeded.
                failure = e;
            }
            EXPECT_EQ(printed.text(),
                      c.webcam ? "ZUVIDEO_PIXELS: WEBCAM mode\n" : "ZUVIDEO_PIXELS: OPENCV mode\n");
            // A grabber object is handed out even when no camera is attached, because the device
            // is started only by the first grab.
            if (!c.webcam) {
                auto* g = dynamic_cast<ZuVideoPixelsGrab*>(p.get());
                ASSERT_NE(g, nullptr);
                EXPECT_TRUE(g->isCamera());
            } else if (haveCamera) {
                EXPECT_NE(dynamic_cast<ZuVideoPixelsWC*>(p.get()), nullptr);
            } else {
                // No camera in the list: entry 0 is outside it.
                ASSERT_TRUE(failure.has_value());
                EXPECT_EQ(failure->message().value_or(""), videop::notFoundMessage());
                EXPECT_EQ(causeTypes(*failure),
                          (std::vector<std::string>{"jsem.IOError", "jsem.IndexError"}));
            }
        }
    }
}

TEST(VideoCaptureCameras, CameraOutsideTheListOrAbsent) {
    // Far beyond what any machine has.
    const int32_t absent = videop::CaptureLibrary::CAMERA_PROBES + 50;
    // The constructor reports the bare IndexError. Only readVideoPixels() below turns it into the
    // IOError with the not-found message, keeping the IndexError as its cause.
    EXPECT_THROW(ZuVideoPixelsWC wc(absent), jsem::IndexError);
    EXPECT_THROW(ZuVideoPixelsWC wc("movie.avi"), jsem::IndexError); // entry -1
    try {
        ZuVideoPixelsWC::readVideoPixels(ZuVideoPixelMacro::composeVideoName(absent));
        ADD_FAILURE() << "no failure";
    } catch (const jsem::IOError& e) {
        EXPECT_EQ(e.message().value_or(""), videop::notFoundMessage());
        EXPECT_EQ(causeTypes(e), (std::vector<std::string>{"jsem.IOError", "jsem.IndexError"}));
    }
    // The grabber takes any device number and fails when it starts.
    ZuVideoPixelsGrab grab(absent);
    EXPECT_TRUE(grab.isCamera());
    // grabFirst() reports through the treater, so wrapping mode is needed to see the failure as an
    // exception.
    ModeGuard wrap(debug::ZuDebug::ET_WRAPPING);
    try {
        grab.grabFirst();
        ADD_FAILURE() << "no failure";
    } catch (const debug::ZuExceptionWrapper& w) {
        ASSERT_TRUE(w.cause());
        EXPECT_STREQ(w.cause()->typeName(), "jsem.IOError");
        EXPECT_NE(w.cause()->message().value_or("").find("camera " + std::to_string(absent)),
                  std::string::npos);
    }
}

class VideoCaptureLossless : public ::testing::TestWithParam<Codec> {};

// A lossless video of known frames: every frame and every pixel comes back,
// as many frames as ffprobe counts.
TEST_P(VideoCaptureLossless, EveryFrameAndPixelOfALosslessVideo) {
    // Rows of 33 * 3 = 99 bytes are no multiple of 4. If the decoder pads them and the reader
    // ignores it, pixels are shifted from the second row on.
    const int32_t w = 33, h = 17, count = 30;
    testsupport::TempDir dir;
    std::string path = dir.file("known.avi");
    makeVideo(path, GetParam(), w, h, count);
    // Checking the input with an independent decoder first means that a wrong count further down
    // is the grabber's doing.
    ASSERT_EQ(ffprobeFrames(path), count);

    // Passed as a path, the name is taken for a file without being parsed as a camera name.
    ZuVideoPixelsGrab src{std::filesystem::path(path)};
    EXPECT_FALSE(src.isCamera());
    int32_t frames = 0;
    std::vector<int32_t> bulk(static_cast<size_t>(w) * h);
    // In the body, frames is the index of the current frame; after the loop it is the number of
    // frames delivered.
    for (bool got = src.grabFirst(); got; got = src.grabNext(), ++frames) {
        // Ends the test if the source never reports its end, which would otherwise loop for ever.
        ASSERT_LT(frames, count);
        // These two must stop the test on a mismatch: copyFrame() below gets only a pointer, and
        // bulk has room for exactly w * h values.
        ASSERT_EQ(src.xsize(), w);
        ASSERT_EQ(src.ysize(), h);
        EXPECT_EQ(src.zsize(), 1);
        EXPECT_EQ(src.depth(), ZuConstVoxels::Depth::BP32);
        std::string known = knownFrame(w, h, frames);
        src.copyFrame(bulk.data());
        // Mismatches are counted and reported once per frame; a separate check on each pixel could
        // print up to 33 * 17 * 3 = 1683 messages for one frame.
        int32_t wrong = 0;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                int32_t v = knownValue(known, w, x, y);
                wrong += src.getValue(x, y) != v;
                wrong += src.getValue(x, y, 7) != v; // the voxel face ignores z
                wrong += bulk[static_cast<size_t>(y) * w + x] != v;
            }
        EXPECT_EQ(wrong, 0) << "frame " << frames;
        if (frames == 0) {
            EXPECT_EQ(src.getValue(1, 1), 0x0a14c8);
        }
        // Column 33 of row 0 has the same dense index as column 0 of row 1, so without a check of
        // x itself this would quietly return a neighbour's pixel.
        EXPECT_THROW(src.getValue(w, 0), jsem::IndexError);
        EXPECT_THROW(src.getValue(0, h), jsem::IndexError);
        EXPECT_THROW(src.getValue(-1, 0), jsem::IndexError);
        EXPECT_THROW(src.getValue(0, -1), jsem::IndexError);
    }
    EXPECT_EQ(frames, count);
    // The grabber drops its frame when none came.
    EXPECT_THROW(src.getValue(0, 0), jsem::NullReference);
    EXPECT_THROW(src.xsize(), jsem::NullReference);
    // Stopping a source that has already run out must do no harm, and a later grabNext() just
    // answers false.
    src.stop();
    EXPECT_FALSE(src.grabNext());
}

// The full test names begin with "Codecs/", so a filter such as "Video*" does not select them. The
// codec name becomes the suffix and may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Codecs, VideoCaptureLossless, ::testing::ValuesIn(losslessCodecs()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VideoCaptureFiles, NamesThatAreNoVideoFailNamingTheFile) {
    testsupport::TempDir dir;
    std::string garbage = dir.file("garbage.avi");
    testsupport::writeAll(garbage, std::string(4096, '\x5a'));
    std::string empty = dir.file("empty.avi");
    testsupport::writeAll(empty, "");
    struct Case {
        std::string path;
        std::string detail;
    } cases[] = {
        {garbage, "cannot be opened as a video"},
        {empty, "cannot be opened as a video"},
        {dir.file("missing.avi"), "(No such file or directory)"},
        {dir.path().string(), "(Is a directory)"},
        {"http://127.0.0.1:9/v.avi", "(No such file or directory)"}, // a name, never a URL
    };
    ModeGuard wrap(debug::ZuDebug::ET_WRAPPING);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Outside the try on purpose: constructing the source must succeed even for a missing
        // file, as the file is opened by grabFirst().
        ZuVideoPixelsGrab src(c.path);
        try {
            src.grabFirst();
            ADD_FAILURE() << "no failure";
        } catch (const debug::ZuExceptionWrapper& w) {
            ASSERT_TRUE(w.cause());
            EXPECT_STREQ(w.cause()->typeName(), "jsem.IOError");
            // The whole text is compared, the path exactly as given, a space, then the reason, so
            // that the user can see which file was meant.
            EXPECT_EQ(w.cause()->message().value_or(""), c.path + " " + c.detail);
        }
        EXPECT_THROW(src.getValue(0, 0), jsem::NullReference);
    }
}

// Text is parsed for a camera number, an int is one already, and a std::filesystem::path is a file
// whatever it is called, as the last line shows with a camera's name.
TEST(VideoCaptureFiles, GrabberNamesPickCameraOrFile) {
    EXPECT_TRUE(ZuVideoPixelsGrab(Path(std::nullopt)).isCamera());
    EXPECT_TRUE(ZuVideoPixelsGrab("zuvideo_pixels_device_3").isCamera());
    EXPECT_TRUE(ZuVideoPixelsGrab(4).isCamera());
    EXPECT_FALSE(ZuVideoPixelsGrab("movie.avi").isCamera());
    EXPECT_FALSE(ZuVideoPixelsGrab(std::filesystem::path("zuvideo_pixels_device_3")).isCamera());
}

} // namespace
