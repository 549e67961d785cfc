// The path streams, file helpers and whole-text and whole-object I/O of ZuIOMacro.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "gui/FileDialog.hpp"
#include "jsem/BufferedStream.hpp"
#include "jsem/DataStream.hpp"
#include "jsem/Failure.hpp"
#include "jsem/FileStream.hpp"
#include "jsem/Format.hpp"
#include "jsem/Gzip.hpp"
#include "jsem/MemoryStream.hpp"
#include "jsem/Process.hpp"
#include "jsem/Reader.hpp"
#include "jsem/ReplacingFile.hpp"
#include "jsem/Serial.hpp"
#include "jsem/Utf16.hpp"
#include "zupkg/fund/io/ZuIOMacro.hpp"
#include "zupkg/fund/pline/ZuPrimitiveLine.hpp"

namespace zupkg::fund::io {

using jsem::ObjectRef;

namespace {
// Paths are turned into streams, and whole texts and objects are moved through them. Each path is
// first sorted into standard stream or named file; the buffered builders then add gzip by the
// name's ending, while the plain openers give the raw bytes. The whole-text calls and the read and
// write of an object borrow the standard handles instead of taking the shared standard streams.
// Serialised objects add their own gzip layer over a plain opener, and their writer and reader
// must agree on the header and its order.
constexpr size_t kBuffer = 8192;

// System calls take the path as a C string that ends at the first NUL, so a name such as "a", NUL,
// "b" would be looked up as "a".
bool hasNul(const std::string& path) {
    return path.find('\0') != std::string::npos;
}

// A stream on a standard handle that leaves the handle open when closed.
std::unique_ptr<jsem::InputStream> borrowedStandardInput() {
    return std::make_unique<jsem::FdInputStream>(0, false, "standard input");
}
std::unique_ptr<jsem::OutputStream> borrowedStandardOutput() {
    return std::make_unique<jsem::FdOutputStream>(1, false, "standard output");
}
} // namespace

bool ZuIOMacro::isGzipPath(const Path& path) {
    if (isStandardPath(path)) return false;
    const std::string& p = *path;
    // The length test comes first because size() - 3 would wrap around for a shorter name. The
    // bare name ".gz" passes.
    return p.size() >= 3 && p.compare(p.size() - 3, 3, ".gz") == 0;
}

std::unique_ptr<jsem::InputStream> ZuIOMacro::newInputStreamForPath(const Path& path) {
    if (isStandardPath(path))
        return std::make_unique<jsem::BufferedInputStream>(jsem::standardInput(), kBuffer);
    std::unique_ptr<jsem::InputStream> in =
        std::make_unique<jsem::BufferedInputStream>(jsem::FileInputStream::open(*path), kBuffer);
    // Gzip goes around the buffer, so the 8192-byte buffer holds compressed bytes and the
    // decompressor does not go to the file for each small read.
    if (isGzipPath(path)) in = std::make_unique<jsem::GzipInputStream>(std::move(in));
    return in;
}

std::unique_ptr<jsem::OutputStream> ZuIOMacro::newOutputStreamForPath(const Path& path) {
    if (isStandardPath(path))
        return std::make_unique<jsem::BufferedOutputStream>(jsem::standardOutputStream(), kBuffer);
    std::unique_ptr<jsem::OutputStream> out =
        std::make_unique<jsem::BufferedOutputStream>(jsem::ReplacingFileOutputStream::create(*path), kBuffer);
    // A gzip member ends with a checksum and a length that are known only after the last byte, so
    // the returned outer stream must be closed for the file to be complete.
    if (isGzipPath(path)) out = std::make_unique<jsem::GzipOutputStream>(std::move(out));
    return out;
}

std::unique_ptr<jsem::DataInputStream> ZuIOMacro::newDIStreamForPath(const Path& path) {
    return std::make_unique<jsem::DataInputStream>(newInputStreamForPath(path));
}

std::unique_ptr<jsem::DataOutputStream> ZuIOMacro::newDOStreamForPath(const Path& path) {
    return std::make_unique<jsem::DataOutputStream>(newOutputStreamForPath(path));
}

std::unique_ptr<jsem::InputStream> ZuIOMacro::openFileInputStream(const Path& path) {
    // No gzip layer is added here, even for a ".gz" name. The serialised-object reader depends on
    // that, since it unpacks the bytes itself and would otherwise do so twice.
    if (isStandardPath(path)) return jsem::standardInput();
    return jsem::FileInputStream::open(*path);
}

std::unique_ptr<jsem::OutputStream> ZuIOMacro::openFileOutputStream(const Path& path) {
    // The counterpart of openFileInputStream: a ".gz" name gets the bytes as they are written, so
    // a caller that wants compression has to add it.
    if (isStandardPath(path)) return jsem::standardOutputStream();
    return jsem::ReplacingFileOutputStream::create(*path);
}

std::unique_ptr<jsem::Reader> ZuIOMacro::openFileReader(const Path& path) {
    return std::make_unique<jsem::InputStreamReader>(openFileInputStream(path));
}

// --- file helpers ---

bool ZuIOMacro::exists(const std::string& path) {
    if (hasNul(path)) return false;
    struct stat st;
    // A folder counts as existing too. Any failure of stat gives false, which includes a link
    // whose target is gone and a parent folder that may not be searched.
    return ::stat(path.c_str(), &st) == 0;
}

std::optional<std::string> ZuIOMacro::extractParentPath(const std::string& path) {
    // Everything up to the last separator that has something before it; a
    // folder name with blanks in it stays whole.
    static const auto parent = jsem::Regex::compile("^(.+)" + std::string("\\") + FSEP);
    jsem::Match m;
    // The group is greedy and needs at least one character. With "/" as the separator, "a/b/c"
    // gives "a/b", "a/b/" gives "a/b" too, and "/c" or "c" gives none.
    if (!parent->find(path, 0, m)) return std::nullopt;
    return std::string(m.group(path, 1));
}

bool ZuIOMacro::mkDirIfNotExist(const std::string& path) {
    if (hasNul(path) || exists(path)) return false;
    // True means that this call made the folder. Only the last level is made, so a missing parent
    // gives false, and the process's umask takes its bits from 0777.
    return ::mkdir(path.c_str(), 0777) == 0;
}

std::unique_ptr<jsem::RandomAccessFile> ZuIOMacro::makeTempRandomAccessFile() {
    return makeTempRandomAccessFile("TMP", std::string(".tmp"), "rw");
}

std::unique_ptr<jsem::RandomAccessFile>
ZuIOMacro::makeTempRandomAccessFile(const std::string& prefix, const std::optional<std::string>& suffix,
                                    const std::string& mode) {
    // The length is counted in UTF-16 units, not bytes or characters: a letter and one character
    // beyond U+FFFF make 3 and pass, while two accented letters make 2 and fail.
    if (jsem::utf16Length(prefix) < 3) throw jsem::InvalidArgument("Prefix string too short");
    // A separator in either part would move the file out of the temporary folder, so it is refused
    // before anything is created.
    if (prefix.find('/') != std::string::npos || (suffix && suffix->find('/') != std::string::npos))
        throw jsem::IOError("Unable to create temporary file, " + jsem::tempDirectory() + "/" + prefix +
                            (suffix ? *suffix : std::string(".tmp")));
    jsem::TempFile made = jsem::createTempFile(prefix, suffix ? *suffix : std::string(".tmp"));
    // For "rw" the descriptor from the creation is used directly. Any other mode closes it first
    // and opens the file again by its path.
    if (mode == "rw") return std::make_unique<jsem::RandomAccessFile>(made.fd, made.path, true);
    ::close(made.fd);
    // The file exists already and is deleted at the end; a bad mode fails here.
    return std::make_unique<jsem::RandomAccessFile>(made.path, mode);
}

std::unique_ptr<jsem::MappedByteBuffer> ZuIOMacro::makeTempFileChannelMappedByteBuffer(int64_t size) {
    // The upper limit is the largest 32-bit signed value. The test stands before the creation, so
    // a refused size leaves no temporary file behind.
    if (size < 0 || size > 2147483647)
        throw jsem::InvalidArgument("Size exceeds Integer.MAX_VALUE or is negative: " + std::to_string(size));
    jsem::TempFile made = jsem::createTempFile("TMP", ".tmp");
    // If the mapping fails there is no buffer to return, so the descriptor is closed here and the
    // failure passes on unchanged.
    try {
        return std::make_unique<jsem::MappedByteBuffer>(made.fd, size);
    } catch (...) {
        ::close(made.fd);
        throw;
    }
}

namespace {
void checkDialogMode(int32_t mode) {
    if (mode != 0 && mode != 1)
        throw jsem::InvalidArgument("illegal file dialog mode: " + std::to_string(mode));
}
} // namespace

std::optional<std::string> ZuIOMacro::obtainAbsolutePathByFileDialogIfNotExist(const Path& path,
                                                                               QWidget* parent,
                                                                               const std::string& title,
                                                                               int32_t mode) {
    // The mode is checked even when the path will do and no dialog opens, so a wrong mode fails on
    // every call and not just on some.
    checkDialogMode(mode);
    // An existing path comes back just as it was given, relative or not. "-" has no special
    // meaning here and is looked up as a file name.
    if (path && exists(*path)) return path;
    return gui::chooseFile(parent, title, mode == 1);
}

std::optional<std::string> ZuIOMacro::obtainAbsolutePathByFileDialogIfNull(const Path& path, QWidget* parent,
                                                                           const std::string& title,
                                                                           int32_t mode) {
    checkDialogMode(mode);
    // Only absence opens the dialog: an empty text or the name of a missing file is returned
    // unchanged.
    if (path) return path;
    return gui::chooseFile(parent, title, mode == 1);
}

// --- whole texts ---

void ZuIOMacro::printStringToFile(const std::optional<std::string>& text, const Path& path) {
    // The text goes out uncompressed even for a ".gz" name, because the file stream is made
    // directly and not by newOutputStreamForPath.
    std::unique_ptr<jsem::OutputStream> out =
        isStandardPath(path) ? borrowedStandardOutput() : jsem::ReplacingFileOutputStream::create(*path);
    out->write(text ? std::string_view(*text) : std::string_view("null"));
    out->flush();
    out->close();
}

std::string ZuIOMacro::readFileIntoString(const Path& path) {
    std::unique_ptr<jsem::InputStream> in =
        isStandardPath(path) ? borrowedStandardInput() : jsem::FileInputStream::open(*path);
    // The bytes in large pieces; valid UTF-8 is its own text, so only other
    // bytes go through the decoder (which puts U+FFFD for malformed ones).
    constexpr size_t kPiece = 1 << 20;
    std::string bytes;
    // A regular file's size, known up front, spares the regrowth copies; the
    // loop still reads to the end, whatever the file does meanwhile.
    struct stat st {};
    // The extra piece is room for the last read, which only finds the end. For a 10-byte file that
    // read grows the text to 10 + 1048576 bytes, exactly what was reserved. If stat fails or the
    // path is no regular file, only the reservation is skipped.
    if (!isStandardPath(path) && ::stat(path->c_str(), &st) == 0 && S_ISREG(st.st_mode))
        bytes.reserve(static_cast<size_t>(st.st_size) + kPiece);
    for (;;) {
        const size_t have = bytes.size();
        bytes.resize(have + kPiece);
        const size_t n = in->read(bytes.data() + have, kPiece);
        // A read may bring fewer bytes than asked for, so the text is cut back to what came;
        // otherwise the zero bytes that resize put in would stay in it. Only a read of 0 ends the
        // loop, not a short one.
        bytes.resize(have + n);
        if (n == 0) break;
    }
    in->close();
    if (jsem::isValidUtf8(bytes)) return bytes;
    jsem::InputStreamReader reader(std::make_unique<jsem::MemoryInputStream>(std::move(bytes)));
    std::string text = jsem::readAllText(reader);
    reader.close();
    return text;
}

std::string ZuIOMacro::readReaderIntoString(jsem::Reader& reader) {
    return jsem::readAllText(reader);
}

std::string ZuIOMacro::readStreamIntoString(std::unique_ptr<jsem::InputStream> stream) {
    return readStreamIntoString(std::move(stream), std::string("UTF-8"));
}

std::string ZuIOMacro::readStreamIntoString(std::unique_ptr<jsem::InputStream> stream,
                                            const std::optional<std::string>& charsetName) {
    // Both tests run before the reader takes the stream. When both are missing, the charset name
    // is the one reported.
    if (!charsetName) throw jsem::NullReference("charsetName");
    if (!stream) throw jsem::NullReference("stream");
    jsem::InputStreamReader reader(std::move(stream), *charsetName);
    std::string text = jsem::readAllText(reader);
    reader.close();
    return text;
}

void ZuIOMacro::read(const Path& path, ZuInputtable& object) {
    if (isStandardPath(path)) {
        // The borrowed handle keeps standard input open after this stream is gone, which is why
        // this branch does not go through newDIStreamForPath.
        jsem::DataInputStream in(
            std::make_unique<jsem::BufferedInputStream>(borrowedStandardInput(), kBuffer));
        object.read(in);
        return;
    }
    auto in = newDIStreamForPath(path);
    object.read(*in);
    in->close();
}

void ZuIOMacro::write(ZuOutputtable& object, const Path& path) {
    if (isStandardPath(path)) {
        jsem::DataOutputStream out(
            std::make_unique<jsem::BufferedOutputStream>(borrowedStandardOutput(), kBuffer));
        object.write(out);
        // This branch makes no close call, so the flush is what sends the buffered bytes on to
        // standard output.
        out.flush();
        return;
    }
    auto out = newDOStreamForPath(path);
    object.write(*out);
    out->flush();
    out->close();
}

// --- serialised objects ---

namespace {
// The writer puts these two values in front of every object and the reader refuses anything else,
// so changing either one makes files already written unreadable.
constexpr int kStreamMagic = 0xACED;
constexpr int kStreamVersion = 5;
} // namespace

void ZuIOMacro::writeGZippedSerializedObject(const ObjectRef& object, jsem::OutputStream& stream) {
    // The borrowed layer ends the chain: closing data further down closes the layers made here but
    // not the caller's stream.
    auto buffered = std::make_unique<jsem::BufferedOutputStream>(
        std::make_unique<jsem::BorrowedOutputStream>(stream), kBuffer);
    auto gzip = std::make_unique<jsem::GzipOutputStream>(std::move(buffered));
    // The gzip layer is about to move into data, yet finish must still be called on it. The plain
    // pointer stays valid because data owns the layer and lives to the end of the method.
    jsem::GzipOutputStream* member = gzip.get();
    jsem::DataOutputStream data(std::move(gzip));
    data.writeShort(kStreamMagic);
    data.writeShort(kStreamVersion);
    jsem::SerialWriter writer(data);
    writer.begin();
    writer.writeValue(object);
    // The order matters: the flush first brings all bytes down to the gzip layer, then finish ends
    // the member with its trailer, and only then is the chain closed. Bytes that came after finish
    // would lie outside the member.
    data.flush();
    member->finish();
    data.close();
}

void ZuIOMacro::writeGZippedSerializedObject(const ObjectRef& object, const Path& path) {
    // The plain opener is used because the call below compresses by itself; newOutputStreamForPath
    // would compress a ".gz" file a second time.
    auto out = openFileOutputStream(path);
    writeGZippedSerializedObject(object, *out);
    out->close();
}

ObjectRef ZuIOMacro::readGZippedSerializedObject(jsem::InputStream& stream) {
    // Both sets of types are registered before the first value is read, so that the reader can
    // find them when their names turn up in the stream. This runs on every call.
    oline3::registerSerialTypes();
    pline::registerSerialTypes();
    auto buffered = std::make_unique<jsem::BufferedInputStream>(
        std::make_unique<jsem::BorrowedInputStream>(stream), kBuffer);
    jsem::DataInputStream data(std::make_unique<jsem::GzipInputStream>(std::move(buffered)));
    // The two reads must keep this order, which is the one the writer uses. A stream that starts
    // with 0x1234 and 0x0005 fails with "invalid stream header: 12340005".
    int magic = data.readUnsignedShort();
    int version = data.readUnsignedShort();
    if (magic != kStreamMagic || version != kStreamVersion)
        throw jsem::CorruptStream(jsem::format("invalid stream header: %04X%04X", magic, version));
    jsem::SerialReader reader(data);
    reader.begin();
    // The object is held back until the rest of the member has been read, so a caller never gets
    // one from a member whose trailer does not match.
    ObjectRef object = reader.readValue();
    // Read on to the member's end, so that its trailer is checked: a member
    // cut short or damaged after the object's last byte is a failure too.
    char rest[4096];
    while (data.read(rest, sizeof rest) > 0) {
    }
    return object;
}

ObjectRef ZuIOMacro::readGZippedSerializedObject(const Path& path) {
    auto in = openFileInputStream(path);
    ObjectRef object = readGZippedSerializedObject(*in);
    in->close();
    return object;
}

} // namespace zupkg::fund::io
