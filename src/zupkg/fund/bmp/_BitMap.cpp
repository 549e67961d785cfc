/*
 * Decodes and encodes bitmap files. Reading runs header, colour table and pixels in that order:
 * the header fixes the geometry, the table step brings the stream to the first pixel, and the row
 * or run-length decoder fills one of two arrays, icm_vram for byte indices or dcm_vram for packed
 * colours. Which array is present decides the depth and where getValue() and setValue() go. Plain
 * rows are stored in memory top row first, whatever the file's order. For writing, mkBmp() must
 * set up the header and array before pixels are set and writeBmp() is called.
 */
#include "zupkg/fund/bmp/_BitMap.hpp"

#include <algorithm>
#include <limits>
#include <new>
#include <string>

#include "jsem/Failure.hpp"
#include "jsem/Stream.hpp"
#include "zupkg/fund/bmp/ZuNotBmpException.hpp"
#include "zupkg/fund/voxels/ZuArray3.hpp"

namespace zupkg::fund::bmp {

namespace {

int readByte(jsem::InputStream& in) {
    int b = in.read();
    // A negative answer means the end of the stream; cut to a byte, it would pass for data.
    if (b < 0) throw jsem::EndOfFile("the bitmap ends early");
    return b;
}

void skipFully(jsem::InputStream& in, int64_t n) {
    // A skip that moves less than asked counts as an early end; zero or a negative n does nothing.
    if (n > 0 && in.skip(static_cast<uint64_t>(n)) != static_cast<uint64_t>(n))
        throw jsem::EndOfFile("the bitmap ends early");
}

// Bytes of one stored row: pixels padded to a multiple of 4.
int64_t rowBytes(int32_t bits, int32_t width) {
    // Rounds the bits up to whole 32-bit groups: three 24-bit pixels are 72 bits, so (72 + 31) /
    // 32 = 3 groups, or 12 bytes, 3 of them padding. 64-bit arithmetic keeps wide rows from
    // overflowing.
    return (static_cast<int64_t>(bits) * width + 31) / 32 * 4;
}

} // namespace

// --- little-endian numbers ---

int32_t _BitMap::readWORD(jsem::InputStream& in) {
    // Separate statements fix the order of the two reads; inside one expression C++ would leave it
    // open.
    int b0 = readByte(in);
    int b1 = readByte(in);
    return b0 | b1 << 8;
}

int32_t _BitMap::readDWORD(jsem::InputStream& in) {
    // Unsigned parts let the top byte shift into the sign bit. The bytes FE FF FF FF give -2,
    // which as a height means two rows stored top first.
    uint32_t b0 = static_cast<uint32_t>(readByte(in));
    uint32_t b1 = static_cast<uint32_t>(readByte(in));
    uint32_t b2 = static_cast<uint32_t>(readByte(in));
    uint32_t b3 = static_cast<uint32_t>(readByte(in));
    return static_cast<int32_t>(b0 | b1 << 8 | b2 << 16 | b3 << 24);
}

void _BitMap::writeWORD(jsem::OutputStream& out, int32_t v) {
    // Each conversion keeps the low 8 bits, so negative numbers are written in two's complement.
    unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    out.write(b, 2);
}

void _BitMap::writeDWORD(jsem::OutputStream& out, int32_t v) {
    unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                          static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    out.write(b, 4);
}

// --- pixels ---

_BitMap::Depth _BitMap::depth() const {
    // Files of 1 and 4 bits per pixel also report BP8, because their pixels are widened to one
    // byte each.
    return icm_vram.present() ? Depth::BP8 : Depth::BP32;
}

int32_t _BitMap::getValue(int32_t x, int32_t y) const {
    int64_t i = static_cast<int64_t>(x) + static_cast<int64_t>(y) * biWidth;
    if (icm_vram.present()) {
        // A negative x needs its own test: x = -1 in row 1 would otherwise give the valid index of
        // the last pixel in row 0.
        if (x < 0 || i < 0 || i >= icm_vram.size())
            throw jsem::IndexError("pixel index " + std::to_string(i));
        // Bytes are returned signed, so index 200 reads as -56.
        return static_cast<int8_t>(icm_vram.data()[i]);
    }
    if (x < 0 || i < 0 || i >= dcm_vram.size()) throw jsem::IndexError("pixel index " + std::to_string(i));
    return dcm_vram.data()[i];
}

void _BitMap::setValue(int32_t x, int32_t y, int32_t v) {
    int64_t i = static_cast<int64_t>(x) + static_cast<int64_t>(y) * biWidth;
    if (icm_vram.present()) {
        if (x < 0 || i < 0 || i >= icm_vram.size())
            throw jsem::IndexError("pixel index " + std::to_string(i));
        // Only the low 8 bits are kept: 200 and -56 store the same byte, and 300 stores 44.
        icm_vram.data()[i] = static_cast<uint8_t>(v);
        return;
    }
    if (x < 0 || i < 0 || i >= dcm_vram.size()) throw jsem::IndexError("pixel index " + std::to_string(i));
    dcm_vram.data()[i] = v;
}

// --- writing ---

void _BitMap::mkHeader(int32_t width, int32_t height, int32_t bits) {
    nColorData = bits == 8 ? 256 : 0;
    // 'B' sits in the low byte, so writeWORD() puts it into the file first.
    bfTYPE = 'B' | 'M' << 8;
    // For 8 bits this is 14 + 40 + 4 * 256 = 1078, the first byte behind the colour table; for 24
    // bits it is 54.
    bfOffBits = sizeofBITMAPFILEHEADER + sizeofBITMAPINFOHEADER + 4 * nColorData;
    // Worked out in 64 bits and tested before it is narrowed, as the file stores sizes in 32 bits.
    // 30000 x 30000 pixels at 24 bits need 2,700,000,000 bytes and are refused, while at 8 bits
    // they fit.
    int64_t image = rowBytes(bits, width) * height;
    if (width < 0 || height < 0 || image + bfOffBits > std::numeric_limits<int32_t>::max())
        throw jsem::IOError("a bitmap of " + std::to_string(width) + " x " + std::to_string(height) +
                            " pixels cannot be written");
    biSizeImage = static_cast<int32_t>(image);
    bfSize = bfOffBits + biSizeImage;
    biSize = sizeofBITMAPINFOHEADER;
    biWidth = width;
    biHeight = height;
    biPlanes = 1;
    biBitCount = bits;
    biCompression = BI_RGB;
    biXPelsPerMeter = 2925;
    biYPelsPerMeter = 2925;
    biClrUsed = nColorData;
    biClrImportant = 0;
    bfReserved1 = 0;
    bfReserved2 = 0;
    // A positive height with topDown_ false declares the bottom-up order in which the row writers
    // run.
    rows_ = height;
    topDown_ = false;
}

void _BitMap::mkPallete() {
    red.resize(static_cast<size_t>(nColorData));
    green.resize(static_cast<size_t>(nColorData));
    blue.resize(static_cast<size_t>(nColorData));
    // Entry i is the grey (i, i, i), so a pixel's index is also its brightness.
    for (int32_t i = 0; i < nColorData; ++i)
        red[i] = green[i] = blue[i] = static_cast<uint8_t>(i);
}

void _BitMap::mkBmp(int32_t width, int32_t height, Depth depth) {
    int32_t bits = depth == Depth::BP8 ? 8 : 24;
    mkHeader(width, height, bits);
    if (bits == 8) {
        mkPallete();
        // The other array is emptied because the presence of icm_vram alone selects the byte
        // layout in depth(), getValue() and setValue().
        icm_vram.allocate(width, height);
        dcm_vram = {};
    } else {
        dcm_vram.allocate(width, height);
        icm_vram = {};
    }
}

void _BitMap::writeHeader(jsem::OutputStream& out) const {
    // Field order and widths are the file format itself: 14 bytes up to bfOffBits, then the 40
    // that biSize announces. readHeader() takes the fields in the same order.
    writeWORD(out, bfTYPE);
    writeDWORD(out, bfSize);
    writeWORD(out, bfReserved1);
    writeWORD(out, bfReserved2);
    writeDWORD(out, bfOffBits);
    writeDWORD(out, biSize);
    writeDWORD(out, biWidth);
    writeDWORD(out, biHeight);
    writeWORD(out, biPlanes);
    writeWORD(out, biBitCount);
    writeDWORD(out, biCompression);
    writeDWORD(out, biSizeImage);
    writeDWORD(out, biXPelsPerMeter);
    writeDWORD(out, biYPelsPerMeter);
    writeDWORD(out, biClrUsed);
    writeDWORD(out, biClrImportant);
}

void _BitMap::writePallete(jsem::OutputStream& out) const {
    if (biBitCount != 8) return;
    std::vector<unsigned char> table(static_cast<size_t>(nColorData) * 4);
    for (int32_t i = 0; i < nColorData; ++i) {
        // An entry is stored as blue, green, red and a zero byte.
        table[4 * i] = blue[i];
        table[4 * i + 1] = green[i];
        table[4 * i + 2] = red[i];
        table[4 * i + 3] = 0;
    }
    out.write(table.data(), table.size());
}

void _BitMap::write256Color(jsem::OutputStream& out) const {
    // The buffer starts as zeros and only its first biWidth bytes are overwritten, so the padding
    // is zero in every row.
    std::vector<unsigned char> row(static_cast<size_t>(rowBytes(8, biWidth)), 0);
    // The last array row goes out first, as a positive height demands.
    for (int32_t y = biHeight - 1; y >= 0; --y) {
        const uint8_t* src = icm_vram.data() + static_cast<int64_t>(y) * biWidth;
        std::copy(src, src + biWidth, row.begin());
        out.write(row.data(), row.size());
    }
}

void _BitMap::writeFullColor(jsem::OutputStream& out) const {
    std::vector<unsigned char> row(static_cast<size_t>(rowBytes(24, biWidth)), 0);
    for (int32_t y = biHeight - 1; y >= 0; --y) {
        const int32_t* src = dcm_vram.data() + static_cast<int64_t>(y) * biWidth;
        for (int32_t x = 0; x < biWidth; ++x) {
            uint32_t v = static_cast<uint32_t>(src[x]);
            // Packed colours hold red in the low byte, while the file wants blue first: 0x00FF8010
            // is written as FF 80 10. Bits 24 to 31 are not stored.
            row[3 * x] = static_cast<unsigned char>(v >> 16);
            row[3 * x + 1] = static_cast<unsigned char>(v >> 8);
            row[3 * x + 2] = static_cast<unsigned char>(v);
        }
        out.write(row.data(), row.size());
    }
}

void _BitMap::writePixelData(jsem::OutputStream& out) const {
    if (biBitCount == 8)
        write256Color(out);
    else
        writeFullColor(out);
}

void _BitMap::writeBmp(jsem::OutputStream& out) const {
    // Tested before the first byte, so that a refused write leaves nothing behind.
    if (!(biBitCount == 8 && icm_vram.present()) && !(biBitCount == 24 && dcm_vram.present()))
        throw jsem::IOError("invalid depth to write");
    // The three parts must follow in this order, since bfOffBits was computed as header plus
    // table.
    writeHeader(out);
    writePallete(out);
    writePixelData(out);
}

// --- reading ---

void _BitMap::readHeader(jsem::InputStream& in) {
    // An empty stream fails here as an early end, not as a wrong tag.
    if (readByte(in) != 'B') throw ZuNotBmpException("Invalid bitmap tag");
    if (readByte(in) != 'M') throw ZuNotBmpException("Invalid bitmap tag");
    bfTYPE = 'B' | 'M' << 8;
    bfSize = readDWORD(in);
    bfReserved1 = readWORD(in);
    bfReserved2 = readWORD(in);
    bfOffBits = readDWORD(in);
    biSize = readDWORD(in);
    // Rejects the older 12-byte header, whose fields are laid out differently, and also a negative
    // size.
    if (biSize < sizeofBITMAPINFOHEADER)
        throw jsem::IOError("unsupported bitmap information header of " + std::to_string(biSize) + " bytes");
    biWidth = readDWORD(in);
    biHeight = readDWORD(in);
    biPlanes = readWORD(in);
    biBitCount = readWORD(in);
    biCompression = readDWORD(in);
    biSizeImage = readDWORD(in);
    biXPelsPerMeter = readDWORD(in);
    biYPelsPerMeter = readDWORD(in);
    biClrUsed = readDWORD(in);
    biClrImportant = readDWORD(in);
    // Later header versions put their extra fields behind these.
    skipFully(in, static_cast<int64_t>(biSize) - sizeofBITMAPINFOHEADER);
    // Bytes taken from the stream so far; readPallete() measures the gap to the pixels from it.
    position_ = static_cast<int64_t>(sizeofBITMAPFILEHEADER) + biSize;

    if (biBitCount != 1 && biBitCount != 4 && biBitCount != 8 && biBitCount != 24)
        throw jsem::IOError("This color is not implemented.");
    if (biWidth < 0) throw jsem::IOError("invalid bitmap width " + std::to_string(biWidth));
    // This one value has no positive counterpart in 32 bits, so the negation below would overflow.
    if (biHeight == std::numeric_limits<int32_t>::min())
        throw jsem::IOError("invalid bitmap height " + std::to_string(biHeight));
    // A negative height marks rows stored top first: -480 gives 480 rows. biHeight itself keeps
    // its sign, so reading code uses rows_.
    topDown_ = biHeight < 0;
    rows_ = topDown_ ? -biHeight : biHeight;
    // An image without pixels is no image: nothing could ask its sizes.
    if (biWidth == 0 || rows_ == 0)
        throw jsem::IOError("invalid bitmap size " + std::to_string(biWidth) + " x " +
                            std::to_string(biHeight) + " (no pixels)");
    if (biClrUsed < 0) throw jsem::IOError("invalid colour table length " + std::to_string(biClrUsed));
    // A stated length overrides the default of the bit depth and can also give a 24-bit file a
    // table, which must then be read past to reach the pixels.
    if (biClrUsed != 0)
        nColorData = biClrUsed;
    else
        nColorData = biBitCount == 1 ? 2 : biBitCount == 4 ? 16 : biBitCount == 8 ? 256 : 0;
}

void _BitMap::readPallete(jsem::InputStream& in) {
    int64_t tableEnd = position_ + 4 * static_cast<int64_t>(nColorData);
    // With 40 header bytes and 256 colours the table ends at 1078, so an offset of 1000 is
    // refused. A larger offset is allowed and its gap is skipped further down.
    if (bfOffBits < tableEnd)
        throw jsem::IOError("the pixel offset " + std::to_string(bfOffBits) +
                            " points into the bitmap's header or colour table");
    red.clear();
    green.clear();
    blue.clear();
    // Read in pieces: the table grows only as far as the data goes.
    unsigned char entries[4 * 256];
    for (int32_t done = 0; done < nColorData;) {
        int32_t n = std::min(nColorData - done, 256);
        // At most 1024 bytes at a time; the fourth byte of each entry is read and dropped.
        in.readFully(entries, static_cast<size_t>(4 * n));
        for (int32_t i = 0; i < n; ++i) {
            blue.push_back(entries[4 * i]);
            green.push_back(entries[4 * i + 1]);
            red.push_back(entries[4 * i + 2]);
        }
        done += n;
    }
    skipFully(in, bfOffBits - tableEnd);
    position_ = bfOffBits;

    // Plain rows must all be there: a stream that can tell it holds fewer
    // fails before the pixels are allocated.
    const bool rle =
        (biBitCount == 8 && biCompression == BI_RLE8) || (biBitCount == 4 && biCompression == BI_RLE4);
    // A stream that cannot tell its length gives nothing here; a shortage then shows up while the
    // rows are read. Run-length data is exempt because its size does not follow from the
    // dimensions.
    std::optional<uint64_t> left = in.remainingBytes();
    const int64_t need = rowBytes(biBitCount, biWidth) * rows_;
    if (!rle && left && static_cast<uint64_t>(need) > *left)
        throw jsem::EndOfFile("the bitmap's " + std::to_string(rows_) + " rows need " + std::to_string(need) +
                              " bytes, the stream holds " + std::to_string(*left));

    // The pixels are made by their row reader, the run-length ones here.
    voxels::ZuArrayLimit::checkedBytes(biWidth, rows_, 1, biBitCount == 24 ? 4 : 1);
    // Both arrays go, so pixels of an earlier read cannot decide the depth of this one.
    icm_vram = {};
    dcm_vram = {};
    if (rle) icm_vram.allocate(biWidth, rows_);
}

namespace {

// Pieces in which a row of unknown length is read: its bytes are taken as
// they arrive, never the whole row that a header claims at once.
constexpr size_t kRowPiece = size_t{1} << 20;

// The stored bytes of one row into row (resized to them).
void readRowBytes(jsem::InputStream& in, std::vector<unsigned char>& row, size_t bytes, bool lengthKnown) {
    // With a known length, readPallete() has already compared the rows with what the stream holds,
    // so the full row may be allocated at once.
    if (lengthKnown || bytes <= kRowPiece) {
        row.resize(bytes);
        in.readFully(row.data(), bytes);
        return;
    }
    row.clear();
    for (size_t done = 0; done < bytes;) {
        const size_t n = std::min(kRowPiece, bytes - done);
        // The buffer grows only after the previous piece has arrived: a row of 2.5 MiB is taken as
        // 1, 1 and 0.5 MiB.
        row.resize(done + n);
        in.readFully(row.data() + done, n);
        done += n;
    }
}

// The width pixels of one stored row.
template <class T> void decodeRow(const unsigned char* row, int32_t bits, int32_t width, T* dst) {
    switch (bits) {
    // The leftmost pixel is the top bit: pixel 10 is bit 5 of byte 1.
    case 1:
        for (int32_t x = 0; x < width; ++x)
            dst[x] = static_cast<T>((row[x >> 3] >> (7 - (x & 7))) & 1);
        break;
    // Even pixels take the high half of a byte: 0x3A gives 3, then 10.
    case 4:
        for (int32_t x = 0; x < width; ++x)
            dst[x] = static_cast<T>((x & 1) ? row[x >> 1] & 0x0f : row[x >> 1] >> 4);
        break;
    case 8:
        // Only width bytes are taken, so the row's padding never reaches the pixels.
        std::copy(row, row + width, dst);
        break;
    // Blue, green and red bytes become a word with red lowest, the inverse of writeFullColor(): FF
    // 80 10 gives 0x00FF8010.
    default:
        for (int32_t x = 0; x < width; ++x)
            dst[x] = static_cast<T>(row[3 * x + 2] | row[3 * x + 1] << 8 | row[3 * x] << 16);
        break;
    }
}

} // namespace

// Reads the plain rows into a new array through the fill callback, turns them top first if needed
// and hands the array to pixels.
template <class T>
void _BitMap::readRowsInto(Pixels<T>& pixels, jsem::InputStream& in, int32_t bits, bool lengthKnown) {
    const int64_t width = biWidth;
    const size_t stored = static_cast<size_t>(rowBytes(bits, biWidth));
    std::vector<unsigned char> row;
    // Rows come in file order; a piece of the array may end inside a row,
    // whose rest then waits in `pending`.
    std::vector<T> pending;
    int64_t pendingAt = 0;
    auto fill = [&](T* at, int64_t n) {
        while (n > 0) {
            // Leftover pixels go first, or the order would break. With width 4 and pieces of 6,
            // the first call decodes row 0 in place and takes 2 pixels of row 1; the second takes
            // the other 2, then row 2.
            if (pendingAt < static_cast<int64_t>(pending.size())) {
                const int64_t k = std::min<int64_t>(n, static_cast<int64_t>(pending.size()) - pendingAt);
                std::copy(pending.begin() + pendingAt, pending.begin() + pendingAt + k, at);
                pendingAt += k, at += k, n -= k;
                continue;
            }
            readRowBytes(in, row, stored, lengthKnown);
            // A whole row that fits is decoded straight into its place, without the detour through
            // pending.
            if (n >= width) {
                decodeRow(row.data(), bits, biWidth, at);
                at += width, n -= width;
            } else {
                pending.resize(static_cast<size_t>(width));
                decodeRow(row.data(), bits, biWidth, pending.data());
                // Nothing is delivered yet: the next turn of the loop copies the part that is
                // still wanted.
                pendingAt = 0;
            }
        }
    };
    voxels::ZuArray3<T> values = voxels::ZuArray3<T>::readInSteps(biWidth, rows_, 1, lengthKnown, fill);
    // Bottom-up files store the last array row first.
    if (!topDown_ && width > 0)
        for (int64_t a = 0, b = rows_ - 1; a < b; ++a, --b)
            std::swap_ranges(values.data() + a * width, values.data() + (a + 1) * width,
                             values.data() + b * width);
    // Handed over only when every row has been read and ordered, so a stream that ends early
    // leaves no half-filled array behind.
    pixels.adopt(std::move(values));
}

void _BitMap::readRows(jsem::InputStream& in, int32_t bits) {
    const bool lengthKnown = in.remainingBytes().has_value();
    // Only 24-bit files fill the packed-colour array; the smaller depths share the byte array.
    if (bits == 24)
        readRowsInto(dcm_vram, in, bits, lengthKnown);
    else
        readRowsInto(icm_vram, in, bits, lengthKnown);
}

void _BitMap::readRLE(jsem::InputStream& in, int32_t bits) {
    // The file size less the pixel offset bounds the encoded bytes. Below 1, nothing is read and
    // the pixels stay as allocated.
    const int64_t limit = static_cast<int64_t>(bfSize) - bfOffBits;
    if (limit < 1) return;
    const int64_t count = icm_vram.size();
    uint8_t* pixels = icm_vram.data();
    int64_t consumed = 0;
    int64_t fileRow = 0; // deltas may carry both far past the bitmap
    int64_t column = 0;
    auto put = [&](int v) {
        if (fileRow >= rows_)
            throw jsem::IndexError("run-length data beyond the bitmap's last row, at row " +
                                   std::to_string(fileRow));
        // The test above keeps fileRow below rows_, so the narrowing loses nothing.
        const int32_t row = arrayRow(static_cast<int32_t>(fileRow));
        int64_t i = static_cast<int64_t>(row) * biWidth + column;
        if (i < 0 || i >= count)
            throw jsem::IndexError("run-length data outside the bitmap at row " + std::to_string(fileRow) +
                                   ", column " + std::to_string(column));
        pixels[i] = static_cast<uint8_t>(v);
        ++column;
        // Rows only move forward, so each reached row is listed once.
        if (runLengthRows.empty() || runLengthRows.back() != row) runLengthRows.push_back(row);
    };
    // Tells ZuBmp that runLengthRows lists the rows worth copying.
    runLengthRead = true;
    runLengthRows.clear();
    for (;;) {
        // Codes come in byte pairs: a count above 0 starts a run, while 0 makes the second byte a
        // command or a literal length.
        int n = readByte(in);
        int value = readByte(in);
        consumed += 2;
        if (n > 0) {
            // In 4-bit files the two halves of the value alternate: count 5 with 0x3A gives 3, 10,
            // 3, 10, 3.
            for (int k = 0; k < n; ++k)
                put(bits == 8 ? value : (k & 1) ? value & 0x0f : value >> 4);
        } else if (value == 0) {
            // End of a row: pixels not reached in it keep the value they were allocated with.
            ++fileRow;
            column = 0;
            // Ending the last row finishes the picture even without an end-of-bitmap code.
            if (fileRow >= rows_) return;
        } else if (value == 1) {
            return;
        } else if (value == 2) {
            // A jump without drawing, first to the right, then forward by rows. The position is
            // not tested until put() stores the next pixel.
            column += readByte(in);
            fileRow += readByte(in);
            consumed += 2;
        } else {
            // From 3 to 255 literal pixels follow. Five 4-bit pixels take 3 bytes, and 255 bytes
            // is the most the buffer must hold.
            int bytes = bits == 8 ? value : (value + 1) / 2;
            unsigned char data[256];
            in.readFully(data, static_cast<size_t>(bytes));
            consumed += bytes;
            for (int k = 0; k < value; ++k)
                put(bits == 8 ? data[k] : (k & 1) ? data[k >> 1] & 0x0f : data[k >> 1] >> 4);
            // Literal data is padded to an even length; without this read every later pair would
            // be off by one byte.
            if (bytes & 1) {
                readByte(in);
                consumed += 1;
            }
        }
        // Tested between codes only, so a code that has begun is always completed, even past the
        // limit.
        if (consumed >= limit) return;
    }
}

void _BitMap::readPixelData(jsem::InputStream& in) {
    switch (biBitCount) {
    case 1:
        readMonoColor(in);
        break;
    case 4:
        // Run-length decoding needs the compression that belongs to this depth, the same pairing
        // for which readPallete() allocated the array beforehand.
        if (biCompression == BI_RLE4)
            read16ColorRLE(in);
        else
            read16Color(in);
        break;
    case 8:
        if (biCompression == BI_RLE8)
            read256ColorRLE(in);
        else
            read256Color(in);
        break;
    // Only 24 bits are left here, as readHeader() refuses the other counts.
    default:
        readFullColor(in);
        break;
    }
}

void _BitMap::readBmp(jsem::InputStream& in) {
    // Each step relies on the one before: readPallete() needs position_ and nColorData, and the
    // pixel readers need rows_, topDown_ and a stream standing at bfOffBits.
    readHeader(in);
    readPallete(in);
    readPixelData(in);
}

} // namespace zupkg::fund::bmp
