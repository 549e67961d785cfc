#include "zupkg/fund/mmatrix/ZuAbstSwappingMMatrix.hpp"

#include <filesystem>
#include <system_error>
#include <utility>

#include "zupkg/fund/io/ZuIOMacro.hpp"

namespace zupkg::fund::mmatrix {

namespace {
// Closes and deletes the file; the deletion happens even when the close fails.
void dropFile(std::unique_ptr<jsem::RandomAccessFile> file) {
    if (!file) return;
    const std::string path = file->path();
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
    try {
        dropFile(std::move(_value));
    } catch (const std::exception&) {
        // Nothing is left to report to: the file is gone either way.
    }
}

void ZuAbstSwappingMMatrix::clear() {
    ZuAbstMMatrix::clear();
    dropFile(std::move(_value));
}

void ZuAbstSwappingMMatrix::makeMMatrix(int32_t isize, int32_t jsize) {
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

jsem::RandomAccessFile& ZuAbstSwappingMMatrix::seek(int32_t i, int32_t j) const {
    if (!_value) throw jsem::NullReference("the disk-backed matrix has no file");
    _value->seek(_elementBytes * (static_cast<int64_t>(i) * jsize() + j));
    return *_value;
}

void ZuAbstSwappingMMatrix::readElement(jsem::RandomAccessFile& file, int32_t i, int32_t j,
                                        void* bytes) const {
    try {
        file.readFully(bytes, static_cast<size_t>(_elementBytes));
    } catch (const jsem::EndOfFile&) {
        throw jsem::EndOfFile("element (" + std::to_string(i) + ", " + std::to_string(j) +
                              ") lies past the end of " + file.path());
    }
}

void ZuAbstSwappingMMatrix::writeSerial(jsem::SerialWriter& out) const {
    (void)out;
    throw jsem::InvalidArgument("not serialisable: " + className());
}

} // namespace zupkg::fund::mmatrix
