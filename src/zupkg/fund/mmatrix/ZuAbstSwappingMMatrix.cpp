/*
 * Keeps matrix elements in a temporary file instead of in memory, with a subclass supplying decode
 * and encode for the bytes of one element. makeMMatrix has to run before elements are accessed,
 * since fileOf raises NullReference while there is no file. Each access turns its indices into a
 * position, seeks there and then transfers the bytes, so none depends on where the last one left
 * the file. Replaced and cleared files go through dropFile, which closes and deletes them.
 */
#include "zupkg/fund/mmatrix/ZuAbstSwappingMMatrix.hpp"

#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "zupkg/fund/io/ZuIOMacro.hpp"

namespace zupkg::fund::mmatrix {

namespace {
// Closes and deletes the file; the deletion happens even when the close fails.
void dropFile(std::unique_ptr<jsem::RandomAccessFile> file) {
    if (!file) return;
    const std::string path = file->path();
    // A failed deletion is not reported; only a failed close reaches the caller.
    std::error_code ignored;
    try {
        file->close();
    } catch (...) {
        std::filesystem::remove(path, ignored);
        throw;
    }
    std::filesystem::remove(path, ignored);
}
} // namespace

ZuAbstSwappingMMatrix::~ZuAbstSwappingMMatrix() {
    // An exception leaving the destructor would end the program, so a close failure stops here.
    try {
        dropFile(std::move(_value));
    } catch (const std::exception&) {
        // Nothing is left to report to: the file is gone either way.
    }
}

void ZuAbstSwappingMMatrix::clear() {
    ZuAbstMMatrix::clear();
    // The move empties _value before the close is tried, so even if that fails the matrix no
    // longer refers to the file.
    dropFile(std::move(_value));
}

void ZuAbstSwappingMMatrix::makeMMatrix(int32_t isize, int32_t jsize) {
    // Widened before multiplying, so 70000 x 70000 gives 4900000000 instead of overflowing 32
    // bits.
    const int64_t count = static_cast<int64_t>(isize) * jsize;
    if (count < 0)
        throw jsem::NegativeSize("no file holds " + std::to_string(isize) + " x " + std::to_string(jsize) +
                                 " elements");
    std::unique_ptr<jsem::RandomAccessFile> file = io::ZuIOMacro::makeTempRandomAccessFile();
    try {
        // The file's length is set at once, so that every element reads 0
        // until it is written.
        if (count > 0) file->setLength(count * _elementBytes);
    } catch (...) {
        try {
            dropFile(std::move(file));
        } catch (const std::exception&) {
            // The sizing failure is the one to report.
        }
        throw;
    }
    // The new file is complete by now. The old one is dropped last, so if its close fails, the
    // exception arrives with the new sizes and file already in place.
    std::unique_ptr<jsem::RandomAccessFile> old = std::move(_value);
    _value = std::move(file);
    _isize = isize;
    _jsize = jsize;
    dropFile(std::move(old));
}

std::optional<std::string> ZuAbstSwappingMMatrix::filePath() const {
    if (!_value) return std::nullopt;
    return _value->path();
}

namespace {
jsem::RandomAccessFile& fileOf(const std::unique_ptr<jsem::RandomAccessFile>& file) {
    if (!file) throw jsem::NullReference("the disk-backed matrix has no file");
    return *file;
}

void readFully(jsem::RandomAccessFile& file, int64_t first, void* bytes, size_t n) {
    try {
        file.readFully(bytes, n);
    } catch (const jsem::EndOfFile&) {
        // The position named is where the request began, not the element at which the data ran
        // out.
        throw jsem::EndOfFile("element " + std::to_string(first) + " onwards lies past the end of " +
                              file.path());
    }
}
} // namespace

double ZuAbstSwappingMMatrix::getValue(int32_t i, int32_t j) const {
    jsem::RandomAccessFile& file = fileOf(_value);
    // With jsize() 5, element (2, 3) is at position 13, which is byte 52 for 4-byte elements.
    const int64_t p = static_cast<int64_t>(i) * jsize() + j;
    file.seek(_elementBytes * p);
    unsigned char bytes[8];
    readFully(file, p, bytes, static_cast<size_t>(_elementBytes));
    return decode(bytes);
}

void ZuAbstSwappingMMatrix::setValue(int32_t i, int32_t j, double v) {
    unsigned char bytes[8];
    encode(v, bytes);
    jsem::RandomAccessFile& file = fileOf(_value);
    file.seek(_elementBytes * (static_cast<int64_t>(i) * jsize() + j));
    file.write(bytes, static_cast<size_t>(_elementBytes));
}

void ZuAbstSwappingMMatrix::readElements(int64_t first, int32_t count, double* out) const {
    if (count <= 0) return;
    jsem::RandomAccessFile& file = fileOf(_value);
    std::vector<unsigned char> bytes(static_cast<size_t>(count) * static_cast<size_t>(_elementBytes));
    file.seek(_elementBytes * first);
    readFully(file, first, bytes.data(), bytes.size());
    for (int32_t k = 0; k < count; ++k)
        out[k] = decode(bytes.data() + static_cast<size_t>(k) * _elementBytes);
}

void ZuAbstSwappingMMatrix::writeElements(int64_t first, int32_t count, const double* values) {
    if (count <= 0) return;
    jsem::RandomAccessFile& file = fileOf(_value);
    std::vector<unsigned char> bytes(static_cast<size_t>(count) * static_cast<size_t>(_elementBytes));
    // Counts the values encoded so far. If the third of four is refused it stands at 2, so the
    // handler writes two elements and rethrows; a failing write there would replace the refusal.
    int32_t coded = 0;
    try {
        for (; coded < count; ++coded)
            encode(values[coded], bytes.data() + static_cast<size_t>(coded) * _elementBytes);
    } catch (...) {
        file.seek(_elementBytes * first);
        file.write(bytes.data(), static_cast<size_t>(coded) * _elementBytes);
        throw;
    }
    file.seek(_elementBytes * first);
    file.write(bytes.data(), bytes.size());
}

void ZuAbstSwappingMMatrix::writeSerial(jsem::SerialWriter& out) const {
    (void)out;
    throw jsem::InvalidArgument("not serialisable: " + className());
}

} // namespace zupkg::fund::mmatrix
