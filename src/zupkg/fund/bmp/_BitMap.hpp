// The BMP codec: the header fields, colour table and pixels of one Windows
// bitmap, read from and written to a byte stream.
//
// Reading takes 1, 4 (plain or RLE4), 8 (plain or RLE8) and 24-bit files,
// with information headers of 40 bytes or more, pixel rows wherever the file
// header's offset puts them, and rows stored bottom-up or top-down. Palette
// images come out as palette indices (BP8), 24-bit images as packed colours
// (BP32). Writing gives an 8-bit file with a grey table or a 24-bit file.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "jsem/Stream.hpp"
#include "zupkg/fund/voxels/ZuArray3.hpp"
#include "zupkg/fund/voxels/ZuConstVoxels.hpp"

namespace zupkg::fund::bmp {

class _BitMap final {
public:
    using Depth = voxels::ZuConstVoxels::Depth;

    static constexpr int32_t sizeofBITMAPFILEHEADER = 14;
    static constexpr int32_t sizeofBITMAPINFOHEADER = 40;
    static constexpr int32_t BI_RGB = 0;
    static constexpr int32_t BI_RLE8 = 1;
    static constexpr int32_t BI_RLE4 = 2;
    static constexpr int32_t BI_BITFIELDS = 3;

    // Pixel arrays, top-down, index x + y * width; exactly one is present.
    // Large arrays are mapped from the system as zeros, so pages that no
    // pixel reaches cost nothing.
    template <class T> class Pixels {
    public:
        // width x height zeros.
        void allocate(int32_t width, int32_t height) {
            values_ = voxels::ZuArray3<T>::zeros(width, height, 1);
        }
        void adopt(voxels::ZuArray3<T> values) { values_ = std::move(values); }
        bool present() const { return values_.present(); }
        T* data() const { return values_.data(); }
        int64_t size() const { return values_.count(); }

    private:
        voxels::ZuArray3<T> values_;
    };
    Pixels<uint8_t> icm_vram;
    Pixels<int32_t> dcm_vram;
    // After a run-length read: the rows of icm_vram that runs reached, in
    // order; every other row holds zeros.
    bool runLengthRead = false;
    std::vector<int32_t> runLengthRows;

    int32_t bfTYPE = 0, bfSize = 0, bfReserved1 = 0, bfReserved2 = 0, bfOffBits = 0;
    int32_t biSize = 0, biWidth = 0, biHeight = 0, biPlanes = 0, biBitCount = 0, biCompression = 0;
    int32_t biSizeImage = 0, biXPelsPerMeter = 0, biYPelsPerMeter = 0, biClrUsed = 0, biClrImportant = 0;

    int32_t nColorData = 0;
    std::vector<uint8_t> red, green, blue;

    // An empty bitmap to be written: 8 bits with a grey table for BP8, else 24.
    void mkBmp(int32_t width, int32_t height, Depth depth);
    void readBmp(jsem::InputStream& in);
    void writeBmp(jsem::OutputStream& out) const;

    int32_t getValue(int32_t x, int32_t y) const;
    void setValue(int32_t x, int32_t y, int32_t v);
    Depth depth() const;
    int32_t xsize() const { return biWidth; }
    // The number of rows (the header's height is negative for top-down files).
    int32_t ysize() const { return rows_; }

    static int32_t readWORD(jsem::InputStream& in);
    static int32_t readDWORD(jsem::InputStream& in);
    static void writeWORD(jsem::OutputStream& out, int32_t v);
    static void writeDWORD(jsem::OutputStream& out, int32_t v);

private:
    void mkHeader(int32_t width, int32_t height, int32_t bits);
    void mkPallete();
    void readHeader(jsem::InputStream& in);
    void readPallete(jsem::InputStream& in);
    void readPixelData(jsem::InputStream& in);
    void writeHeader(jsem::OutputStream& out) const;
    void writePallete(jsem::OutputStream& out) const;
    void writePixelData(jsem::OutputStream& out) const;

    // The uncompressed rows of every bit count. Where the stream cannot tell
    // that it holds them all, the pixels grow as the rows arrive.
    void readRows(jsem::InputStream& in, int32_t bits);
    template <class T>
    void readRowsInto(Pixels<T>& pixels, jsem::InputStream& in, int32_t bits, bool lengthKnown);
    void readMonoColor(jsem::InputStream& in) { readRows(in, 1); }
    void read16Color(jsem::InputStream& in) { readRows(in, 4); }
    void read256Color(jsem::InputStream& in) { readRows(in, 8); }
    void readFullColor(jsem::InputStream& in) { readRows(in, 24); }
    // Run-length data of RLE8 (bits 8) or RLE4 (bits 4).
    void readRLE(jsem::InputStream& in, int32_t bits);
    void read16ColorRLE(jsem::InputStream& in) { readRLE(in, 4); }
    void read256ColorRLE(jsem::InputStream& in) { readRLE(in, 8); }
    void write256Color(jsem::OutputStream& out) const;
    void writeFullColor(jsem::OutputStream& out) const;

    // The array row of file row r.
    int32_t arrayRow(int32_t r) const { return topDown_ ? r : rows_ - 1 - r; }

    int32_t rows_ = 0;
    bool topDown_ = false;
    // Bytes of file read so far, to find the pixel rows at bfOffBits.
    int64_t position_ = 0;
};

} // namespace zupkg::fund::bmp
