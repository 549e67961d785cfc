// The script's frame: the run, the image stack, the argument reads, the
// shared routines and the plug-in loader.
#include "zupkg/tk/lumo/ImageProcessor.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <new>
#include <set>

#include "jsem/Casts.hpp"
#include "jsem/Failure.hpp"
#include "jsem/MemoryBudget.hpp"
#include "jsem/Regex.hpp"
#include "zupkg/fund/debug/ZuException.hpp"
#include "zupkg/fund/io/ZuIOMacro.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBufferm.hpp"
#include "zupkg/fund/voxels/ZuVoxelKernels.hpp"
#include "zupkg/fund/voxels/ZuVoxelMacro.hpp"
#include "zupkg/fund/voxels/ZuVoxelMakingFailureException.hpp"
#include "zupkg/tk/lumo/ZuLumoException.hpp"
#include "zupkg/tk/lumo/ZuLumoFrame.hpp"

namespace zupkg::tk::lumo {

using fund::voxels::ZuConstVoxels;
using fund::voxels::ZuVoxels;
using MMorphology2::ZuStructuringElement;

namespace {

// Runs an operation script row by row on the image of a viewer window. process() stores pointers
// to the frame, the script and the text sink, then matches the first cell of each row against a
// table of patterns and calls the handler of the first match. The argument reads, the shared
// routines and the image stack below work on that state, and replaceImage() puts a new image into
// the window. The stack and the plug-in folder setting are function-local statics, so every
// ImageProcessor in the process shares them and they outlast a single run.
std::vector<ImageProcessor::Image>& stack() {
    static std::vector<ImageProcessor::Image> images;
    return images;
}

// Empty until setPluginFolder() gives a value, and in that state pluginFolder() goes on to the
// environment. An empty string counts as a value.
std::optional<std::string>& folderSetting() {
    static std::optional<std::string> folder;
    return folder;
}

const jsem::Regex& pattern(const char* text) {
    // Compiled once per pattern text.
    static std::map<std::string, std::shared_ptr<const jsem::Regex>> cache;
    // The key is the text itself and not its address, so equal patterns from different places
    // share one entry. Entries are not removed, which keeps the returned reference valid. If
    // compile() throws, the entry stays null and the next call compiles again.
    auto& r = cache[text];
    if (!r) r = jsem::Regex::compile(text);
    return *r;
}

// One output line per value up to the largest, zero counts included: a
// large value costs that many lines, checked against the memory budget
// before the first is made.
void checkRegionLines(int64_t largest, int64_t voxels) {
    // An upper estimate for one line: the string object, 32 bytes for the fixed words, the digits
    // of the largest value and the digits of the voxel count, which no single count can exceed.
    // For values up to 9 in 1000 voxels that is the object plus 32 + 1 + 4 bytes.
    const int64_t lineBytes = int64_t{sizeof(std::string)} + 32 +
                              static_cast<int64_t>(std::to_string(largest).size()) +
                              static_cast<int64_t>(std::to_string(voxels).size());
    // Value 0 has a line too, hence largest + 1 lines.
    jsem::MemoryBudget::check("the region sizes of values 0 to " + std::to_string(largest) +
                                  ", one line each,",
                              jsem::MemoryBudget::product({largest + 1, lineBytes}));
}

} // namespace

// The flag says which of the two members holds the number; the other one is not read.
int32_t ImageProcessor::Number::intValue() const {
    return real ? jsem::d2i(value) : jsem::l2i(integer);
}

// Frame, script and sink are borrowed, not owned, and have to outlive the run and any later call
// that uses them. Rows run from top to bottom, and the first failure ends the run.
void ImageProcessor::process(ZuLumoFrame& frame, const Csv& script, ZuLumoTextSink& sink) {
    lmframe = &frame;
    operationsCsv = &script;
    textArea = &sink;
    for (int32_t y = 0; y < script.ysize(); ++y) {
        // Memory a row cannot have ends the run as the script's failure,
        // naming the row; the window and the stack keep what earlier rows made.
        try {
            processImageAccrodingToCsvAt(y);
        } catch (const std::bad_alloc& e) {
            // A bad_alloc is no jsem::Failure, so an OutOfMemoryError is made from it to serve as
            // the cause. Both memory branches then report in the same form: the row, the reason
            // and the cause.
            throw ZuLumoException("row " + std::to_string(y) + ": not enough memory (" + e.what() + ")",
                                  std::make_shared<jsem::OutOfMemoryError>(std::string(e.what())));
        } catch (const jsem::Failure& f) {
            // Failures of other kinds pass on unchanged; the bare throw keeps their concrete type.
            if (!jsem::isOutOfMemory(f)) throw;
            throw ZuLumoException(
                "row " + std::to_string(y) + ": " + f.message().value_or("not enough memory"), f.clone());
        }
    }
}

void ImageProcessor::processImageAccrodingToCsvAt(int32_t row) {
    const auto keyword = operationsCsv->getString(0, row);
    // A row without a keyword does nothing, so blank rows and comments may stand anywhere in a
    // script.
    if (!keyword || keyword->empty() || keyword->starts_with(COMMENT_PREFIX)) return;
    // The first matching pattern wins, so where two patterns fit the same keyword their order in
    // the table decides. The keyword is passed along, which lets one handler serve several
    // spellings.
    for (const auto& [p, handler] : table()) {
        if (pattern(p.c_str()).matches(*keyword)) {
            (this->*handler)(row, *keyword);
            return;
        }
    }
    // An unknown keyword ends the script at this row: earlier rows keep their effect and later
    // ones do not run.
    throw ZuLumoException("Unknown Image Filter Operation : " + *keyword);
}

// ---- the image stack ----

void ImageProcessor::push(int32_t n, const ZuConstVoxels& image) {
    // Tested before the copy is made, so a bad slot number costs no image memory. store() tests
    // again because it can also be called on its own.
    if (n < 0) throw jsem::IndexError("stack slot " + std::to_string(n));
    std::shared_ptr<fund::mi::ZuMappedImage> copy;
    try {
        copy = std::make_shared<fund::mi::ZuMappedImage>(image.xsize(), image.ysize(), image.zsize(),
                                                         image.depth());
    } catch (const std::bad_alloc&) {
        throw fund::voxels::ZuVoxelMakingFailureException("no storage for the stack image");
    }
    // getValue into setValue, in one typed pass where the image is in memory.
    fund::voxels::ZuVoxelMacro::copyVoxels(image, *copy);
    // Stored only once the copy is complete, so a failure on the way leaves the slot's former
    // image in place. Being a copy, the stack image does not follow later edits of the window.
    store(n, std::move(copy));
}

// Takes nothing off the stack: the slot keeps its image and the caller shares it. With three
// slots, pop(5) gives null just as an unfilled slot does, while pop(-1) throws.
ImageProcessor::Image ImageProcessor::pop(int32_t n) {
    if (n < 0) throw jsem::IndexError("stack slot " + std::to_string(n));
    return n < static_cast<int32_t>(stack().size()) ? stack()[n] : nullptr;
}

void ImageProcessor::store(int32_t n, Image image) {
    if (n < 0) throw jsem::IndexError("stack slot " + std::to_string(n));
    if (n >= static_cast<int32_t>(stack().size())) {
        // Checked before the stack grows, so that one huge slot number in a script is held against
        // the memory budget first. The sum is done in 64 bits because n + 1 would overflow for the
        // largest int.
        jsem::MemoryBudget::check("the image stack up to slot " + std::to_string(n),
                                  jsem::MemoryBudget::product({int64_t{n} + 1, int64_t{sizeof(Image)}}));
        // The slots in between are filled with null: storing into slot 4 of a stack of size 1
        // gives size 5 with slots 1 to 3 empty.
        stack().resize(static_cast<size_t>(n) + 1);
    }
    stack()[n] = std::move(image);
}

void ImageProcessor::cleanStack() {
    // Swapping with an empty vector also gives back the slot storage, which clear() would keep. An
    // image still held elsewhere stays alive through its shared pointer.
    std::vector<Image>().swap(stack());
}

// Counts unfilled slots too, so this is the highest slot stored since the last clean plus one.
int32_t ImageProcessor::stackSize() {
    return static_cast<int32_t>(stack().size());
}

// For operations that cannot go on without an image: an unfilled slot or one past the end becomes
// an error that names it, instead of a null for the caller to test.
ImageProcessor::Image ImageProcessor::stackImage(int32_t n) {
    auto image = pop(n);
    if (!image) throw jsem::NullReference("the stack slot " + std::to_string(n) + " holds no image");
    return image;
}

// The cast also gives null for a null image, so that case ends in the same error. The reference
// does not keep the image alive; the caller has to hold on to the Image while using it.
const fund::pixels::ZuConstPixels& ImageProcessor::asPixels(const Image& image, int32_t n) {
    auto p = dynamic_cast<const fund::pixels::ZuConstPixels*>(image.get());
    if (p == nullptr)
        throw jsem::TypeMismatch("the image of stack slot " + std::to_string(n) + " is no pixel image");
    return *p;
}

// ---- argument reads ----

std::optional<ImageProcessor::Number> ImageProcessor::getNumber(const Csv& table, int32_t x, int32_t y) {
    const auto cell = table.get(x, y);
    // No value means that the cell has no number, which getNumber() with a default relies on. Cell
    // types not listed below end the same way.
    if (!cell) return std::nullopt;
    const jsem::Object* o = cell.get();
    // Whole numbers stay in the 64-bit integer member, so no Long loses digits by passing through
    // a double.
    if (auto b = dynamic_cast<const jsem::Byte*>(o)) return Number{false, b->value(), 0.0};
    if (auto s = dynamic_cast<const jsem::Short*>(o)) return Number{false, s->value(), 0.0};
    if (auto i = dynamic_cast<const jsem::Integer*>(o)) return Number{false, i->value(), 0.0};
    if (auto l = dynamic_cast<const jsem::Long*>(o)) return Number{false, l->value(), 0.0};
    if (auto f = dynamic_cast<const jsem::Float*>(o)) return Number::of(static_cast<double>(f->value()));
    if (auto d = dynamic_cast<const jsem::Double*>(o)) return Number::of(d->value());
    if (auto t = dynamic_cast<const jsem::String*>(o)) {
        const auto& text = t->value();
        // A text cell counts as a number only if it consists of hexadecimal digits; any other text
        // is reported as no number and not as an error.
        if (!pattern("(?i)[0-9a-f]+").matches(text)) return std::nullopt;
        // Signed 32-bit hexadecimal: leading zeros are fine, a value above
        // the largest int fails the row.
        int64_t v = 0;
        for (char c : text) {
            // Setting bit 0x20 folds upper case to lower case, so 'F' and 'f' both give 15. The
            // pattern test above is what makes this arithmetic valid. For "1f" the loop gets 1,
            // then 1 * 16 + 15 = 31.
            const int digit = (c <= '9') ? c - '0' : (c | 0x20) - 'a' + 10;
            v = v * 16 + digit;
            // Tested after every digit, so v stays small enough for 64 bits however long the text
            // is. "7fffffff" passes and "80000000" fails.
            if (v > 2147483647LL)
                throw jsem::NumberFormatError("For input string: \"" + text + "\" under radix 16 (cell " +
                                              std::to_string(x) + ", row " + std::to_string(y) + ")");
        }
        return Number{false, v, 0.0};
    }
    return std::nullopt;
}

ImageProcessor::Number ImageProcessor::getNumber(const Csv& table, int32_t x, int32_t y, Number def) {
    // The default also stands in for text that is no hexadecimal number, while a hexadecimal value
    // that is too large still throws.
    return getNumber(table, x, y).value_or(def);
}

// Takes the row before the column, the reverse of getNumber(). The four cells from x on are joined
// with the highest byte first: 0, 1, 2, 3 gives 65536 + 512 + 3 = 66051.
int32_t ImageProcessor::colorValue(const Csv& table, int32_t y, int32_t x) {
    // Unsigned, so that a high byte of 128 or more can be shifted into the top bit. 255, 0, 0, 0
    // comes out as the int -16777216.
    const uint32_t b3 = static_cast<uint32_t>(table.getInt(x, y)) & 255u;
    const uint32_t b2 = static_cast<uint32_t>(table.getInt(x + 1, y)) & 255u;
    const uint32_t b1 = static_cast<uint32_t>(table.getInt(x + 2, y)) & 255u;
    const uint32_t b0 = static_cast<uint32_t>(table.getInt(x + 3, y));
    return static_cast<int32_t>((b3 << 24) + (b2 << 16) + (b1 << 8) + b0);
}

std::string ImageProcessor::text(int32_t x, int32_t y) const {
    auto t = operationsCsv->getString(x, y);
    // Only a null is refused here; an empty string is returned as it is.
    if (!t)
        throw jsem::NullReference("row " + std::to_string(y) + ": cell " + std::to_string(x) + " is empty");
    return *t;
}

// ---- shared routines ----

std::shared_ptr<ZuStructuringElement> ImageProcessor::generateSE(const Csv& table, int32_t row) {
    // Cell 1 names the shape, cell 2 gives the radius and, for a ring, cell 3 the inner radius.
    const auto name = table.getString(1, row);
    const auto refuse = [&] {
        return ZuLumoException("Invalid Morphological Element : " + name.value_or("null"));
    };
    if (!name) throw refuse();
    enum class Shape { Disk, Ring, Ball } shape;
    // The first three letters decide, in either case, so "disk" and "Disc" choose the same shape.
    if (pattern("(?i)dis.*").matches(*name))
        shape = Shape::Disk;
    else if (pattern("(?i)rin.*").matches(*name))
        shape = Shape::Ring;
    else if (pattern("(?i)bal.*").matches(*name))
        shape = Shape::Ball;
    else
        throw refuse();
    const int32_t r = table.getInt(2, row);
    // Read for a ring only, so rows for a disk or a ball may leave the cell out.
    const int32_t ri = shape == Shape::Ring ? table.getInt(3, row) : 0;
    // A depth of 0 makes disk and ring a single slice. With r = 2 they take 5 x 5 voxels, and a
    // ball takes 5 x 5 x 5.
    const int32_t rz = shape == Shape::Ball ? r : 0;
    std::shared_ptr<ZuStructuringElement> se;
    try {
        se = std::make_shared<ZuStructuringElement>(-r, -r, -rz, r, r, rz);
    } catch (const fund::debug::ZuExceptionWrapper&) {
        // A failure that is already wrapped goes on as it is; the branch below would wrap it a
        // second time.
        throw;
    } catch (const jsem::Failure& f) {
        throw fund::debug::ZuExceptionWrapper(f);
    }
    for (int32_t z = -rz; z <= rz; ++z)
        for (int32_t y = -r; y <= r; ++y)
            for (int32_t x = -r; x <= r; ++x) {
                bool inside;
                // The distance within the slice, used by disk and ring; the ball compares squares
                // including z. For r = 2, (1, 1) lies at about 1.41 and is inside, (2, 1) at about
                // 2.24 and is outside, which leaves 13 voxels in the disk.
                const double d = std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y);
                if (shape == Shape::Disk)
                    inside = d >= -1.0 && d <= r;
                else if (shape == Shape::Ring)
                    inside = ri <= d && d <= r;
                else
                    inside = x * x + y * y + z * z <= r * r;
                // The box is larger than the shape, so its corners have to be written as well: 0
                // marks a voxel of the shape and -32768 one outside it.
                se->setValue(x, y, z, inside ? 0 : -32768);
            }
    return se;
}

void ImageProcessor::extractValues(ZuVoxels& image, const Csv& table, int32_t row) {
    // Starts with the bounds crossed, so the first voxel sets both. The real range of the image is
    // needed to clip the listed values.
    int32_t lo = image.maxLimitValue(), hi = image.minLimitValue();
    // Integer storage in memory takes typed loops; a double image keeps the
    // per-voxel loop, which writes only the voxels it clears.
    auto direct = image.directVoxels();
    // An empty image is sent to the plain loops too, where nothing happens, so minMax() is not
    // asked for the range of no voxels.
    if (direct &&
        (direct->depth == ZuConstVoxels::Depth::BPU || direct->depth == ZuConstVoxels::Depth::BP64D ||
         image.xsize() <= 0 || image.ysize() <= 0 || image.zsize() <= 0))
        direct.reset();
    if (direct) {
        const auto [min, max] = fund::voxels::ZuVoxelKernels::minMax(*direct);
        lo = std::min(lo, min);
        hi = std::max(hi, max);
    } else {
        for (int32_t z = 0; z < image.zsize(); ++z)
            for (int32_t y = 0; y < image.ysize(); ++y)
                for (int32_t x = 0; x < image.xsize(); ++x) {
                    const int32_t v = image.getValue(x, y, z);
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                }
    }
    // Marked values as disjoint inclusive intervals (start -> end), so a
    // 32-bit range costs its intervals, not one mark per value.
    std::map<int64_t, int64_t> marks;
    // Adds [a, b] and joins it with intervals it overlaps or touches. With 1 to 3 and 5 to 9
    // present, adding 4 joins both neighbours into 1 to 9. An interval with a > b is dropped,
    // which covers reversed ranges and those clipped to nothing.
    const auto mark = [&](int64_t a, int64_t b) {
        if (a > b) return;
        auto it = marks.upper_bound(a);
        // Only the last interval that starts at or before a can reach it from the left, since the
        // intervals are disjoint and sorted.
        if (it != marks.begin() && std::prev(it)->second + 1 >= a) {
            --it;
            a = it->first;
            b = std::max(b, it->second);
            it = marks.erase(it);
        }
        // b may grow with each interval taken in, so the test is repeated until a gap is left.
        while (it != marks.end() && it->first <= b + 1) {
            b = std::max(b, it->second);
            it = marks.erase(it);
        }
        marks.emplace(a, b);
    };
    const auto& split = pattern("\\s*>\\s*");
    const auto& decimal = pattern("[-+]?[0-9]+");
    // Starts at cell 1 because cell 0 is the keyword of the row.
    for (int32_t x = 1; x < table.xsize(row); ++x) {
        const auto cell = table.get(x, row);
        if (!cell || dynamic_cast<const jsem::Boolean*>(cell.get())) continue;
        if (auto t = dynamic_cast<const jsem::String*>(cell.get())) {
            const auto parts = split.split(t->value(), -1);
            // A text without '>' gives a single part and is refused here, so hexadecimal text does
            // not get as far as getNumber() in this list.
            if (parts.size() != 2 || !decimal.matches(parts[0]) || !decimal.matches(parts[1]))
                throw jsem::NumberFormatError("row " + std::to_string(row) + ", cell " + std::to_string(x) +
                                              ": not a range \"lower>upper\": " + t->value());
            const int64_t a = std::stoll(parts[0]), b = std::stoll(parts[1]);
            // Clips the range to the values present: in an image of values 0 to 7, "5>9" marks 5
            // to 7.
            mark(std::max<int64_t>(a, lo), std::min<int64_t>(b, hi));
            continue;
        }
        if (auto n = getNumber(table, x, row)) {
            const int64_t v = n->intValue();
            if (v >= lo && v <= hi) mark(v, v);
        }
    }
    // The intervals are disjoint, so only the one that starts last at or before v can contain it,
    // and comparing its end settles the question.
    const auto marked = [&](int64_t v) {
        auto it = marks.upper_bound(v);
        return it != marks.begin() && std::prev(it)->second >= v;
    };
    if (direct) {
        // Values of at most 16 bits are looked up in a table of the range.
        std::vector<uint8_t> keep;
        // The difference is taken in 64 bits because hi - lo of 32-bit values may not fit an int.
        // The table index is v - lo, which puts a lowest value of -5 at index 0.
        if (static_cast<int64_t>(hi) - lo < (int64_t{1} << 16)) {
            keep.resize(static_cast<size_t>(static_cast<int64_t>(hi) - lo + 1));
            for (int64_t v = lo; v <= hi; ++v)
                keep[static_cast<size_t>(v - lo)] = marked(v) ? 1 : 0;
        }
        fund::voxels::ZuVoxelKernels::transform(*direct, [&](int32_t v) {
            const bool kept = keep.empty() ? marked(v) : keep[static_cast<size_t>(int64_t{v} - lo)] != 0;
            return kept ? v : 0;
        });
        return;
    }
    for (int32_t z = 0; z < image.zsize(); ++z)
        for (int32_t y = 0; y < image.ysize(); ++y)
            for (int32_t x = 0; x < image.xsize(); ++x)
                if (!marked(image.getValue(x, y, z))) image.setValue(x, y, z, 0);
}

// Gives one line for each value from 0 to the largest, by a dense or a sparse count with the same
// result: voxels 0, 2, 2 give sizes 1, 0 and 2.
std::vector<std::string> ImageProcessor::regionSizeLines(const ZuConstVoxels& image) {
    const int64_t voxels = int64_t{image.xsize()} * image.ysize() * image.zsize();
    if (auto d = image.directVoxels(); d && d->depth != ZuConstVoxels::Depth::BPU && image.xsize() > 0 &&
                                       image.ysize() > 0 && image.zsize() > 0) {
        // Labels: no larger than the voxel count, counted in a table of
        // that size in one typed pass. A negative value takes the loop below,
        // which names the first one.
        const auto [lo, hi] = fund::voxels::ZuVoxelKernels::minMax(*d);
        // The upper bound keeps the table no longer than the voxel count plus one; one large label
        // in a small image goes to the sparse count below.
        if (lo >= 0 && hi <= voxels) {
            checkRegionLines(hi, voxels);
            std::vector<int64_t> counts(static_cast<size_t>(hi) + 1);
            // dispatch() picks the reading rule for the depth once, so the loops inside are
            // compiled per storage type instead of testing the depth at every voxel.
            fund::voxels::ZuVoxelKernels::dispatch(d->depth, [&](auto rule) {
                using R = decltype(rule);
                for (int32_t z = 0; z < d->zsize; ++z)
                    for (int32_t y = 0; y < d->ysize; ++y) {
                        const auto* r = fund::voxels::ZuVoxelKernels::row<R>(*d, z, y);
                        for (int32_t x = 0; x < d->xsize; ++x)
                            ++counts[static_cast<size_t>(R::get(r, x))];
                    }
            });
            std::vector<std::string> lines;
            lines.reserve(counts.size());
            for (size_t v = 0; v < counts.size(); ++v)
                lines.push_back("# Size of Region[" + std::to_string(v) + "] = " + std::to_string(counts[v]));
            return lines;
        }
    }
    // Sparse counts: a few large labels cost a few entries.
    std::map<int32_t, int64_t> counts;
    for (int32_t z = 0; z < image.zsize(); ++z)
        for (int32_t y = 0; y < image.ysize(); ++y)
            for (int32_t x = 0; x < image.xsize(); ++x) {
                const int32_t v = image.getValue(x, y, z);
                if (v < 0)
                    throw jsem::IndexError("negative region value " + std::to_string(v) + " at (" +
                                           std::to_string(x) + ", " + std::to_string(y) + ", " +
                                           std::to_string(z) + ")");
                ++counts[v];
            }
    std::vector<std::string> lines;
    // An image without voxels has no lines, and the map has no last entry to read below.
    if (counts.empty()) return lines;
    const int32_t last = counts.rbegin()->first;
    // The sparse count is small, but the lines run up to the largest label, so a single voxel with
    // a huge value still has to pass the check.
    checkRegionLines(last, voxels);
    auto it = counts.begin();
    // v is 64 bits wide so that the loop can end when the largest label is the largest int.
    for (int64_t v = 0; v <= last; ++v) {
        int64_t c = 0;
        // Keys and v both rise, so one iterator walks the map once and values without an entry get
        // 0.
        if (it != counts.end() && it->first == v) c = (it++)->second;
        lines.push_back("# Size of Region[" + std::to_string(v) + "] = " + std::to_string(c));
    }
    return lines;
}

void ImageProcessor::printTextArea(const std::string& line) {
    textArea->append(line + fund::io::ZuIOMacro::LSEP);
}

// ---- the window ----

ZuVoxels& ImageProcessor::image() {
    // The window frame is itself the image; slice() returns the same object through its pixel
    // interface, so writes through either go directly to the window.
    return *lmframe;
}

fund::pixels::ZuPixels& ImageProcessor::slice() {
    return *lmframe;
}

std::shared_ptr<ZuVoxels> ImageProcessor::copyOfImage() {
    return imageCopy();
}

void ImageProcessor::replaceImage(Image result) {
    // Tested before the window is touched, so an operation without a result leaves the old image
    // on show.
    if (!result) throw jsem::NullReference("the operation gave no image");
    auto& area = lmframe->displayArea("replace the image");
    // Read before the exchange and passed on, so the display area is given the size it had and not
    // one taken from the new image.
    const QSize size = area.size();
    area.makeVoxels(std::move(result), area.getValueSetter(), fund::winv::ZuVoxelArea::defaultColorModel(),
                    nullptr, size);
    // Comes after makeVoxels(), because the extents read here have to be those of the new image.
    lmframe->setVisibility(area.xsize(), area.ysize(), false);
}

// ---- plug-ins ----

std::string ImageProcessor::pluginFolder() {
    // A folder set by the program comes first, then a non-empty environment variable, then the
    // folder next to the program.
    if (folderSetting()) return *folderSetting();
    if (const char* env = std::getenv("VISTRA_PLUGIN_DIR"); env != nullptr && *env != '\0') return env;
    // The program's folder is only known once an application object exists; without one the
    // current folder takes its place.
    const QString bin = QCoreApplication::instance() != nullptr ? QCoreApplication::applicationDirPath()
                                                                : QDir::currentPath();
    // The path is tidied as text: a program in /opt/app/bin gives /opt/app/lib/vistra/plugins.
    return QDir::cleanPath(bin + "/../lib/vistra/plugins").toStdString();
}

// Passing no value withdraws the setting, so that the environment variable and the default count
// again.
void ImageProcessor::setPluginFolder(std::optional<std::string> folder) {
    folderSetting() = std::move(folder);
}

void ImageProcessor::checkPluginName(const std::string& className) {
    // Names are identifiers joined by dots, such as sample.Threshold. executePlugin() runs this
    // check before it looks at any library.
    static const auto dotted = jsem::Regex::compile("[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)*");
    if (!dotted->matches(className)) throw ZuLumoException("Invalid plug-in class name : " + className);
}

void ImageProcessor::executePlugin(int32_t row) {
    const std::string className = text(1, row);
    checkPluginName(className);
    std::vector<jsem::ObjectRef> options;
    // Every cell is passed on, including those without a value, so that option k is always cell k
    // + 2.
    for (int32_t x = 2; x < operationsCsv->xsize(row); ++x)
        options.push_back(operationsCsv->get(x, row));

    // Libraries stay loaded for the process: a plug-in's code may still be
    // referenced by what it left behind (vtables of its objects).
    static std::map<std::string, std::unique_ptr<QLibrary>> loaded;
    const QDir dir(QString::fromStdString(pluginFolder()));
    if (!dir.exists()) throw ZuLumoException("Plug-in folder not found : " + dir.path().toStdString());
    // Sorted by name, so that when two libraries know the same class, the one asked first does not
    // depend on the order of the folder on disk.
    const auto files = dir.entryInfoList({"*.so"}, QDir::Files | QDir::Readable, QDir::Name);
    std::unique_ptr<ZuLumoPlugin> plugin;
    for (const auto& file : files) {
        // The canonical path resolves links, so two links to one library share one entry in the
        // map.
        const std::string path = file.canonicalFilePath().toStdString();
        auto& lib = loaded[path];
        if (!lib) {
            lib = std::make_unique<QLibrary>(QString::fromStdString(path));
            // A library that does not load ends the row, even if a later one would have the class.
            if (!lib->load())
                throw ZuLumoException("Plug-in library not loaded : " + path + " (" +
                                      lib->errorString().toStdString() + ")");
        }
        auto factory = reinterpret_cast<ZuLumoPluginFactory>(lib->resolve(ZU_LUMO_PLUGIN_FACTORY));
        // A library without the factory function is passed over, so other shared libraries may lie
        // in the folder.
        if (factory == nullptr) continue;
        plugin.reset(factory(className.c_str()));
        if (plugin) break;
    }
    if (!plugin)
        throw ZuLumoException("Plug-in class not found : " + className + " (in " + dir.path().toStdString() +
                              ")");
    // The plug-in works directly on the window. It is destroyed when this method is left, also by
    // an exception, while the code of its destructor is still loaded.
    plugin->process(*lmframe, options, *textArea);
}

} // namespace zupkg::tk::lumo
