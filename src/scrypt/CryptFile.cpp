#include "scrypt/CryptFile.hpp"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "jsem/BufferedStream.hpp"
#include "jsem/Failure.hpp"
#include "jsem/FileStream.hpp"
#include "jsem/Process.hpp"
#include "jsem/ReplacingFile.hpp"
#include "scrypt/SimpleCrypt.hpp"

namespace scrypt {

namespace {
constexpr const char* kRevision = "revision 1.0";
constexpr size_t kFileBuffer = size_t(1) << 20;

bool sameFile(const std::string& a, const std::string& b) {
    if (a == b) return true;
    std::error_code error;
    return std::filesystem::equivalent(a, b, error);
}
} // namespace

CryptFile::CryptFile(std::string in, std::string out, std::string pass)
    : inputFileName(std::move(in)), outputFileName(std::move(out)), passphrase(std::move(pass)) {}

void CryptFile::convert() {
    // The conversion goes through one 1024-byte buffer; the buffered file
    // streams under it keep the number of system calls small.
    jsem::BufferedInputStream in(jsem::FileInputStream::open(inputFileName), kFileBuffer);
    // Creating the output would empty the input.
    if (sameFile(inputFileName, outputFileName))
        throw jsem::IOError(outputFileName + " (the output names the input file)");
    SimpleCrypt cipher(passphrase);
    // Written beside the old output and moved over it once complete.
    jsem::BufferedOutputStream out(jsem::ReplacingFileOutputStream::create(outputFileName), kFileBuffer);
    uint8_t buffer[1024];
    for (;;) {
        const size_t n = in.read(buffer, sizeof buffer);
        if (n == 0) break;
        cipher.convert(buffer, n);
        out.write(buffer, n);
    }
    out.close();
    in.close();
}

std::string readPassphrase() {
    std::string line;
    const bool terminal = isatty(STDIN_FILENO) != 0;
    termios saved{};
    if (terminal) {
        // Echo goes off before the prompt shows: what is typed once the
        // prompt is there is neither echoed nor discarded by the flush.
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        std::fputs("Passphrase: ", stderr);
        std::fflush(stderr);
    }
    char c;
    while (read(STDIN_FILENO, &c, 1) == 1 && c != '\n')
        line += c;
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputs("\n", stderr);
        std::fflush(stderr);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

int CryptFile::main(const std::vector<std::string>& args) {
    if (args.size() != 3) {
        std::printf("This is CryptFile, %s\n", kRevision);
        std::printf(
            "Usage: scrypt infile outfile passphrase   (a passphrase of \"-\" is read from the terminal "
            "without echo; one given here is visible to other users in the process list)\n");
        jsem::exitProcess(-1);
    }
    const std::string passphrase = args[2] == "-" ? readPassphrase() : args[2];
    try {
        CryptFile(args[0], args[1], passphrase).convert();
    } catch (const jsem::IOError& failure) {
        reportFailure(failure);
        return 1;
    }
    return 0;
}

} // namespace scrypt
