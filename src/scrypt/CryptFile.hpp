// The file encryption tool: converts one file into another with the
// keystream of a passphrase. Enciphering and deciphering are the same run.
// The output holds only the converted bytes, the input's length, with no
// header or marker. CryptFile and Main are the same tool under two names.
#pragma once

#include <string>
#include <vector>

namespace scrypt {

class CryptFile {
public:
    CryptFile(std::string inputFileName, std::string outputFileName, std::string passphrase);
    virtual ~CryptFile() = default;

    // Opens the input first, so a missing input leaves no output behind; an
    // output naming the input's file is refused before anything is created.
    // I/O failures pass to the caller.
    void convert();

    // The command line: input file, output file, passphrase ("-": read from
    // the terminal without echo, or one line of standard input when it is no
    // terminal). Another count of arguments prints the banner and usage and
    // ends the process with status -1. Returns the status to end with: 0, or
    // 1 after a reported I/O failure.
    static int main(const std::vector<std::string>& args);

    const std::string inputFileName;
    const std::string outputFileName;
    const std::string passphrase;
};

class Main : public CryptFile {
public:
    using CryptFile::CryptFile;
    static int main(const std::vector<std::string>& args) { return CryptFile::main(args); }
};

// The passphrase from the terminal without echo, or one line of standard
// input when it is no terminal; the line end is not part of it.
std::string readPassphrase();

} // namespace scrypt
