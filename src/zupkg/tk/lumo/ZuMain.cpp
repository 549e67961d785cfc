/*
 * Turns a command line into viewer windows. The options are declared and read first, and the
 * range, window size and position taken from them serve every image that follows. The remaining
 * arguments are then handled in order, the form of each name choosing between camera, named raw
 * volume and general image reader. Still images go through one local helper that builds the
 * window, while a camera takes over the calling thread. A failure leaves by exception and ends the
 * loop, so later arguments are not opened.
 */
#include "zupkg/tk/lumo/ZuMain.hpp"

#include <cstdlib>
#include <iostream>
#include <optional>

#include "jsem/Decode.hpp"
#include "jsem/Failure.hpp"
#include "jsem/Process.hpp"
#include "jsem/Regex.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/fund/nraw/ZuNamedRaw.hpp"
#include "zupkg/fund/pnm/ZuPnm.hpp"
#include "zupkg/fund/uimg/ZuUniversalImage.hpp"
#include "zupkg/fund/voxels/ZuUnsignedVoxels.hpp"
#include "zupkg/tk/argp2/ZuArgParser.hpp"
#include "zupkg/tk/lumo/HelpLMF.hpp"
#include "zupkg/tk/lumo/LMThreadForVideoPixels.hpp"
#include "zupkg/tk/lumo/ZuLumoFrame.hpp"

namespace zupkg::tk::lumo {

namespace {

using argp2::ZuArgParser;

// The one group takes the digits after "device", skipping non-digits between them:
// "zuvideo_pixels_device12" gives 12. A minus sign is skipped in the same way.
constexpr const char* kCameraPattern = "(?i).*zu.*video.*_.*pixels.*device[^\\d]*(\\d+)";
// Tests only the form of the name, ignoring case; the reader gets the whole name. For example
// "head_256_256_100_short_little_0.raw" matches.
constexpr const char* kNamedRawPattern =
    "(?i).*_(\\d+)_(\\d+)_(\\d+)_([b|s|i|u.*b|u.*s|u.*i].*)_([b|l].*)_(\\d+).*";

// A value of an option (or of a name) as a decimal integer; a failure names
// the option.
int32_t integerOf(const std::string& option, const std::string& value) {
    // Only a number-format failure is reworded, for example to "-r: 'abc' is not an integer";
    // other exceptions pass unchanged.
    try {
        return jsem::parseIntOrThrow(value);
    } catch (const jsem::NumberFormatError&) {
        throw jsem::NumberFormatError(option + ": '" + value + "' is not an integer");
    }
}

// The option's values as integers, count of them; a missing one is a
// number-format failure, as the platform's parse of a missing text is.
std::vector<int32_t> integersOf(ZuArgParser& p, const std::string& option, size_t count) {
    // An option without values becomes an empty list, so the count check below reports it. Values
    // beyond count are ignored.
    const auto values = p.getValues(option).value_or(std::vector<std::string>{});
    if (values.size() < count)
        throw jsem::NumberFormatError(option + ": " + std::to_string(count) +
                                      (count == 1 ? " integer is" : " integers are") + " needed, " +
                                      std::to_string(values.size()) + " given");
    std::vector<int32_t> numbers;
    for (size_t i = 0; i < count; ++i)
        numbers.push_back(integerOf(option, values[i]));
    return numbers;
}

// An absent option gives no pair, which is not an error; an option that is present with fewer than
// two values throws.
ZuLumoFrame::Pair pairOf(ZuArgParser& p, const std::string& option) {
    if (!p.check(option)) return std::nullopt;
    return integersOf(p, option, 2);
}

} // namespace

void ZuMain::main(const std::vector<std::string>& args, ZuResourceFileReader* reader,
                  const SystemProperties& properties) {
    ZuArgParser p(std::string("lumo"), args, std::nullopt);
    // The number after each option name is how many values it takes. It has to agree with the
    // count asked of integersOf or pairOf further down.
    p.setOption("-h", 0, std::string("ヘルプメッセージの出力"));
    p.setOption("-help", 0, std::string("ヘルプメッセージの出力"));
    p.setOption("-v", 0, std::string("バージョン情報の出力"));
    p.setOption("-version", 0, std::string("バージョン情報の出力"));
    p.setOption("-suffix", 1, std::string("画像のサフィックスを明示的に指定"));
    p.setOption("-u", 0, std::string("入力画像の各画素のビットイメージを符号なし整数として解釈する"));
    p.setOption("-signedType", 1,
                std::string("正値を与えた場合は入力画像の各画素のビットイメージを符号なし整数として解釈し，"
                            "負値の場合は符号あり整数と解釈し，０の場合で，入力画像が 8bit "
                            "画像の場合は符号なし，それ以外は符号ありと解釈する．"));
    p.setOption("-editON", 0, std::string("エディットモードで起動する"));
    p.setOption("-r", 2, std::string("画素値正規化のための最小値と最大値"));
    p.setOption("-ws", 2, std::string("ウインドウの初期サイズ(X，Y)を与える"));
    p.setOption("-wp", 2, std::string("ウインドウの初期位置(X，Y)を与える"));

    std::string suffix;
    if (p.check("-suffix")) {
        // length and getValue name no option, so they have to follow the check of -suffix
        // directly, with no other check between.
        if (p.length() == 0) throw jsem::IndexError("-suffix: a suffix is needed");
        // The dot is added here, so "-suffix raw" gives ".raw". Without the option the suffix
        // stays empty and names are read as given.
        suffix = "." + p.getValue(0);
    }
    int32_t signedType = p.check("-u") ? 1 : 0;
    // Read after -u, so an explicit -signedType wins when both are given; -u alone equals a value
    // of 1.
    if (p.check("-signedType")) signedType = integersOf(p, "-signedType", 1)[0];
    const ZuLumoFrame::Pair range = pairOf(p, "-r");
    const ZuLumoFrame::Pair windowSize = pairOf(p, "-ws");
    const ZuLumoFrame::Pair windowPosition = pairOf(p, "-wp");

    // The environment variable or property counts by being present, whatever its value, even an
    // empty one. The mode is set before any window is made.
    if (p.check("-editON") || std::getenv(ZuLumoFrame::EDIT_MODE_ENV_STRING) != nullptr ||
        properties.count(ZuLumoFrame::EDIT_MODE_ENV_STRING) != 0)
        ZuLumoFrame::setEditMode(true);

    // Help and version options print the same message.
    if (p.check("-h") || p.check("-help") || p.check("-v") || p.check("-version")) {
        std::cerr << HelpLMF::message(0, "") << HelpLMF::LSEP;
        jsem::exitProcess(0);
    }

    const std::vector<std::string> images = p.getOthers().value_or(std::vector<std::string>{});
    // Builds a new vector on each call, so no two windows share one range object; null stands for
    // no -r.
    auto rangeArray = [&]() -> ZuRange {
        return range ? std::make_shared<std::vector<int32_t>>(*range) : nullptr;
    };
    // The window and its display area are made on the GUI thread; this
    // thread waits for them.
    auto open = [&](std::shared_ptr<fund::voxels::ZuVoxels> image, const std::string& title, ZuRange r,
                    bool printPanel) {
        // The image was read just now: the range its read measured saves the
        // window a scan of every voxel.
        ZuRange measured = image ? fund::winv::ZuValueNormalizerImpl::rangeAsRead(*image) : nullptr;
        // A display too large for the memory budget names the argument.
        jsem::namingOutOfMemory(
            title,
            [&] {
                // The call moves from image, r and measured, so this body can run only once per
                // open.
                ZuLumoFrame::create(std::move(image), title, std::move(r), windowSize, windowPosition, false,
                                    printPanel, std::move(measured));
            },
            "show it");
    };
    if (images.empty()) {
        std::shared_ptr<fund::voxels::ZuVoxels> image;
        if (reader != nullptr) {
            // The cast gives null both for no image and for one of another type, so both end in
            // the failure below.
            auto pnm = std::dynamic_pointer_cast<fund::pnm::ZuPnm>(reader->readResourceFile());
            if (!pnm) throw jsem::TypeMismatch("The resource reader gave no PNM image");
            image = std::make_shared<fund::voxels::ZuUnsignedVoxels>(pnm);
        } else {
            image = std::make_shared<fund::mi::ZuMappedImage>(100, 100, 1,
                                                              fund::voxels::ZuConstVoxels::Depth::BP8);
        }
        // No range is passed, so -r has no effect on the default image.
        open(image, "Lumo", nullptr, false);
        return;
    }
    const auto camera = jsem::Regex::compile(kCameraPattern);
    for (const std::string& a : images) {
        jsem::Match m;
        // Tested before the raw pattern, so a name that fits both is taken as a camera.
        if (camera->matches(a, m)) {
            const int32_t number = integerOf(a, std::string(m.group(a, 1)));
            if (number >= 0) {
                // The camera plays on this thread for as long as it delivers;
                // later arguments are not opened.
                LMThreadForVideoPixels::play(a, windowSize, windowPosition);
                return;
            }
        }
        // Raw volumes ignore -suffix and -signedType, and a failure of their reader goes straight
        // to the caller.
        if (jsem::regexMatches(kNamedRawPattern, a)) {
            open(fund::nraw::ZuNamedRaw::readRaw(a), a, rangeArray(), true);
            continue;
        }
        auto image = std::make_shared<fund::uimg::ZuUniversalImage>();
        std::shared_ptr<const jsem::Failure> cause;
        // Starts at 0 so that a read that throws also ends in the check for 1 below.
        int32_t read = 0;
        try {
            read = image->readVoxelsLocal(a + suffix);
        } catch (const jsem::Failure& e) {
            fund::debug::ZuDebug::treatException(e, 0);
            // Kept outside the handler because the caught failure is gone once the block ends; it
            // takes precedence over the reader's own reason.
            cause = jsem::causeOf(e);
        }
        if (read != 1)
            throw jsem::IOError(fund::uimg::ZuUniversalImage::NOT_FOUND_MESSAGE,
                                cause ? cause : image->whyNotRead());
        open(fund::voxels::ZuUnsignedVoxels::preferedSignedVoxels(image, signedType), a, rangeArray(), true);
    }
}

} // namespace zupkg::tk::lumo
