// The window's screenshots: one numbered BMP file per shot, one per motion
// step while the process-wide flag is on, and the action script, whose grabs
// become the slices of one MI image.
//
// Files are written beside their final name and renamed into place once
// complete, so a failed write never leaves a partial image behind and never
// spoils an older file of the same name.
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <memory>

#include "gui/FileDialog.hpp"
#include "jsem/BufferedStream.hpp"
#include "jsem/Casts.hpp"
#include "jsem/Failure.hpp"
#include "jsem/Format.hpp"
#include "jsem/LineScanner.hpp"
#include "jsem/MemoryStream.hpp"
#include "jsem/Object.hpp"
#include "jsem/Regex.hpp"
#include "jsem/ReplacingFile.hpp"
#include "zupkg/fund/bmp/ZuBmp.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/debug/ZuTextAreaFrame.hpp"
#include "zupkg/fund/io/ZuIOMacro.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/fund/oline3/ZuObjLine.hpp"
#include "zupkg/fund/voxels/ZuAbstVoxels.hpp"
#include "zupkg/tk/vistra3/ZuVSException.hpp"
#include "zupkg/tk/vistra3/ZuVistraFrame.hpp"

namespace zupkg::tk::vistra3 {

using fund::debug::ZuDebug;
using fund::io::ZuIOMacro;
using Depth = fund::voxels::ZuConstVoxels::Depth;

namespace {

constexpr size_t kBufferSize = 1 << 20;

// Runs write on a 1 MiB buffered stream into a file beside path that is
// moved over it once write and the close have succeeded.
template <class Write> void writeInPlace(const std::string& path, Write&& write) {
    jsem::BufferedOutputStream buffered(jsem::ReplacingFileOutputStream::create(path), kBufferSize);
    write(static_cast<jsem::OutputStream&>(buffered));
    buffered.close();
}

// Keeps the per-motion flag off while a script runs and gives its value
// back however the script ends.
class FlagHold {
public:
    explicit FlagHold(bool& flag) : flag_(flag), kept_(flag) { flag_ = false; }
    ~FlagHold() { flag_ = kept_; }
    FlagHold(const FlagHold&) = delete;
    FlagHold& operator=(const FlagHold&) = delete;

private:
    bool& flag_;
    bool kept_;
};

enum class Command {
    RotObjectX,
    RotObjectY,
    RotObjectZ,
    TransObjectX,
    TransObjectY,
    TransObjectZ,
    RotViewX,
    RotViewY,
    RotViewZ,
    TransViewX,
    TransViewY,
    TransViewZ,
    Wait,
    Shot,
};

// Tried in this order, each against the whole command: the first match wins.
const std::vector<std::pair<std::shared_ptr<const jsem::Regex>, Command>>& commandPatterns() {
    static const std::vector<std::pair<std::shared_ptr<const jsem::Regex>, Command>> patterns = [] {
        const std::pair<const char*, Command> table[] = {
            {"[Rr].*[Oo].*[Xx].*", Command::RotObjectX},
            {"[Rr].*[Oo].*[Yy].*", Command::RotObjectY},
            {"[Rr].*[Oo].*[Zz].*", Command::RotObjectZ},
            {"[Tt].*[Oo].*[Xx].*", Command::TransObjectX},
            {"[Tt].*[Oo].*[Yy].*", Command::TransObjectY},
            {"[Tt].*[Oo].*[Zz].*", Command::TransObjectZ},
            {"[Rr].*[Vv].*[Xx].*", Command::RotViewX},
            {"[Rr].*[Vv].*[Yy].*", Command::RotViewY},
            {"[Rr].*[Vv].*[Zz].*", Command::RotViewZ},
            {"[Tt].*[Vv].*[Xx].*", Command::TransViewX},
            {"[Tt].*[Vv].*[Yy].*", Command::TransViewY},
            {"[Tt].*[Vv].*[Zz].*", Command::TransViewZ},
            {"(?i)w.*", Command::Wait},
            {"(?i)ss.*", Command::Shot},
        };
        std::vector<std::pair<std::shared_ptr<const jsem::Regex>, Command>> compiled;
        for (const auto& [pattern, command] : table)
            compiled.emplace_back(jsem::Regex::compile(pattern), command);
        return compiled;
    }();
    return patterns;
}

std::optional<Command> commandOf(const std::string& name) {
    for (const auto& [pattern, command] : commandPatterns())
        if (pattern->matches(name)) return command;
    return std::nullopt;
}

// Where a script failure is: the element counted from 1, as a user counts
// the cells of the line.
std::string at(int32_t i) {
    return "action command line, element " + std::to_string(static_cast<int64_t>(i) + 1) + ": ";
}

std::string describe(const jsem::ObjectRef& cell) {
    if (!cell) return "the element is empty";
    if (dynamic_cast<const jsem::String*>(cell.get()) != nullptr)
        return "the element is the text \"" + cell->toString() + "\"";
    return "the element is \"" + cell->toString() + "\"";
}

// A number cell as a real; none for any other cell.
std::optional<double> realOf(const jsem::Object* o) {
    if (auto v = dynamic_cast<const jsem::Double*>(o)) return v->value();
    if (auto v = dynamic_cast<const jsem::Float*>(o)) return static_cast<double>(v->value());
    if (auto v = dynamic_cast<const jsem::Integer*>(o)) return static_cast<double>(v->value());
    if (auto v = dynamic_cast<const jsem::Long*>(o)) return static_cast<double>(v->value());
    if (auto v = dynamic_cast<const jsem::Short*>(o)) return static_cast<double>(v->value());
    if (auto v = dynamic_cast<const jsem::Byte*>(o)) return static_cast<double>(v->value());
    return std::nullopt;
}

// A number cell as a 32-bit integer, the fraction dropped: reals truncate
// and saturate, wider integers keep their low 32 bits.
int32_t intOf(const jsem::Object* o) {
    if (auto v = dynamic_cast<const jsem::Double*>(o)) return jsem::d2i(v->value());
    if (auto v = dynamic_cast<const jsem::Float*>(o)) return jsem::f2i(v->value());
    if (auto v = dynamic_cast<const jsem::Long*>(o)) return jsem::l2i(v->value());
    return static_cast<int32_t>(*realOf(o));
}

size_t bytesPerValue(Depth depth) {
    switch (depth) {
    case Depth::BP8:
        return 1;
    case Depth::BP16:
        return 2;
    case Depth::BP32:
        return 4;
    case Depth::BP64D:
        return 8;
    default:
        return 0;
    }
}

// Slice z of target gets the part of frame that overlaps it and 0 elsewhere
// (the target's values may be unset).
void copyFrame(const fund::pixels::ZuPixels& frame, fund::mi::ZuMappedImage& target, int32_t z) {
    const int32_t tw = target.xsize(), th = target.ysize();
    const int32_t w = std::min(frame.xsize(), tw);
    const int32_t h = std::min(frame.ysize(), th);
    const auto from = frame.directVoxels();
    const auto to = target.directVoxels();
    const size_t bytes = bytesPerValue(target.depth());
    if (from && to && from->depth == to->depth && bytes > 0 && frame.zsize() == 1) {
        const char* src = static_cast<const char*>(from->data);
        char* dst = static_cast<char*>(to->data);
        for (int32_t y = 0; y < th; ++y) {
            char* row = dst + ((static_cast<size_t>(z) * to->ysize + y) * to->rowLength) * bytes;
            const size_t copied = y < h ? static_cast<size_t>(w) * bytes : 0;
            if (copied > 0) std::memcpy(row, src + static_cast<size_t>(y) * from->rowLength * bytes, copied);
            std::memset(row + copied, 0, static_cast<size_t>(tw) * bytes - copied);
        }
        return;
    }
    for (int32_t y = 0; y < th; ++y)
        for (int32_t x = 0; x < tw; ++x)
            target.setValue(x, y, z, x < w && y < h ? frame.getValue(x, y) : 0);
}

} // namespace

void ZuVistraFrame::shotImage() {
    try {
        // The grab comes first, so that no dialog covers the picture.
        const std::shared_ptr<fund::pixels::ZuPixels> pixels = vsarea->getPixels();
        const fund::bmp::ZuBmp image(*pixels);
        if (!dirName || !fileName) {
            const std::optional<std::string> chosen =
                gui::chooseFile(this, windowTitle().toStdString() + " : input file prefix", true);
            // Cancelled: no shot, no number used up; the next shot asks again.
            if (!chosen) return;
            const QFileInfo info(QString::fromStdString(*chosen));
            dirName = info.absolutePath().toStdString();
            fileName = info.fileName().toStdString();
        }
        const int32_t number = fileIdx;
        fileIdx = static_cast<int32_t>(static_cast<uint32_t>(fileIdx) + 1u);
        const std::string path =
            *dirName + ZuIOMacro::FSEP + *fileName + "-" + jsem::format("%05d", number) + ".bmp";
        writeInPlace(path, [&](jsem::OutputStream& out) { image.writeVoxels(out); });
    } catch (const std::exception& failure) {
        fund::debug::ZuTextAreaFrame::create("VS", jsem::asFailure(failure)->toString(), std::string("Fc"));
        ZuDebug::treatException(failure);
    }
}

void ZuVistraFrame::shotByAction(const Text& line) {
    FlagHold hold(motionの度に保存する);
    if (!line) throw ZuVSException("the window has no action command line");

    jsem::LineScanner scanner(*line);
    const std::shared_ptr<fund::oline3::ZuSimpleObjLine> elements =
        ZuIOMacro::parseSeparatedLine(scanner, ZuIOMacro::PARSING_PATTERN_COMMA_SEPARATED, nullptr);
    const int32_t count = elements->size();

    static const std::shared_ptr<const jsem::Regex> actionPattern = jsem::Regex::compile("(?i)action");
    const jsem::ObjectRef head = count > 0 ? elements->get(0) : nullptr;
    const auto* keyword = dynamic_cast<const jsem::String*>(head.get());
    if (keyword == nullptr)
        throw ZuVSException(at(0) + "the text \"action\" is expected, but " + describe(head));
    if (!actionPattern->matches(keyword->value())) throw ZuVSException();

    Text output;
    const jsem::ObjectRef name = count > 1 ? elements->get(1) : nullptr;
    if (name) {
        const auto* text = dynamic_cast<const jsem::String*>(name.get());
        if (text == nullptr)
            throw ZuVSException(at(1) + "an output file name is expected, but " + describe(name));
        output = text->value();
    }

    std::vector<std::shared_ptr<fund::pixels::ZuPixels>> frames;
    ZuVistraArea& a = *vsarea;
    for (int32_t i = 2; i < count; ++i) {
        const jsem::ObjectRef cell = elements->get(i);
        const auto* text = dynamic_cast<const jsem::String*>(cell.get());
        if (text == nullptr) throw ZuVSException(at(i) + "a command is expected, but " + describe(cell));
        const std::optional<Command> command = commandOf(text->value());
        if (!command) throw ZuVSException("Unknown Action Command : " + text->value());
        if (*command == Command::Shot) {
            // The grab draws the current transforms first.
            frames.push_back(a.getPixels());
            continue;
        }
        if (i + 1 >= count)
            throw ZuVSException(at(i + 1) + "a number is expected after " + text->value() +
                                ", but the line ends");
        const jsem::ObjectRef argument = elements->get(++i);
        const std::optional<double> value = realOf(argument.get());
        if (!value)
            throw ZuVSException(at(i) + "a number is expected after " + text->value() + ", but " +
                                describe(argument));
        switch (*command) {
        case Command::RotObjectX:
            a.rotObjectX(*value);
            break;
        case Command::RotObjectY:
            a.rotObjectY(*value);
            break;
        case Command::RotObjectZ:
            a.rotObjectZ(*value);
            break;
        case Command::TransObjectX:
            a.transObjectX(*value);
            break;
        case Command::TransObjectY:
            a.transObjectY(*value);
            break;
        case Command::TransObjectZ:
            a.transObjectZ(*value);
            break;
        case Command::RotViewX:
            a.rotViewPlatformX(*value);
            break;
        case Command::RotViewY:
            a.rotViewPlatformY(*value);
            break;
        case Command::RotViewZ:
            a.rotViewPlatformZ(*value);
            break;
        case Command::TransViewX:
            a.transViewPlatformX(*value);
            break;
        case Command::TransViewY:
            a.transViewPlatformY(*value);
            break;
        case Command::TransViewZ:
            a.transViewPlatformZ(*value);
            break;
        case Command::Wait: {
            const int32_t ms = intOf(argument.get());
            if (ms < 0)
                throw ZuVSException(at(i) + "a wait of " + argument->toString() +
                                    " milliseconds is negative");
            // The wait holds the GUI thread; the window shows the motions so far meanwhile.
            a.repaint();
            QThread::msleep(static_cast<unsigned long>(ms));
            break;
        }
        case Command::Shot:
            break;
        }
    }
    if (frames.empty()) return;

    // The first frame gives the size; a later frame of another size
    // contributes the part that overlaps it.
    const fund::pixels::ZuPixels& first = *frames.front();
    const int32_t slices = static_cast<int32_t>(frames.size());
    // Grabbed frames are packed colours: their slices need no zero-filling
    // first, since every value is written once below.
    std::unique_ptr<fund::mi::ZuMappedImage> made =
        first.depth() == Depth::BP32
            ? std::make_unique<fund::mi::ZuMappedImage>(
                  fund::voxels::ZuArray3<int32_t>::forOverwrite(first.xsize(), first.ysize(), slices))
            : std::make_unique<fund::mi::ZuMappedImage>(first.xsize(), first.ysize(), slices, first.depth());
    fund::mi::ZuMappedImage& image = *made;
    for (size_t k = 0; k < frames.size(); ++k) {
        copyFrame(*frames[k], image, static_cast<int32_t>(k));
        frames[k].reset();
    }

    Text path;
    if (output) {
        path = a.getAbsolutePath(output);
    } else {
        // A save dialog, so that a new file can be named; a cancel leaves
        // no path, and the image goes to the standard output.
        path = gui::chooseFile(nullptr, "FILE: ", true);
    }
    if (!path) {
        image.writeNonGZippedVoxels(path);
    } else if (fund::voxels::ZuAbstVoxels::isGZippedPath(path)) {
        writeInPlace(*path, [&](jsem::OutputStream& out) { image.writeGZippedVoxels(out); });
    } else {
        writeInPlace(*path, [&](jsem::OutputStream& out) { image.writeVoxels(out); });
    }
}

} // namespace zupkg::tk::vistra3
