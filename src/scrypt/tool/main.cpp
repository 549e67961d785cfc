// The scrypt command: scrypt infile outfile passphrase.
#include <exception>
#include <string>
#include <vector>

#include "scrypt/CryptFile.hpp"
#include "scrypt/SimpleCrypt.hpp"

// Hands the arguments after the program name to CryptFile::main and returns its status, or 1 after
// reporting an escaped exception.
int main(int argc, char** argv) {
    try {
        return scrypt::CryptFile::main(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& failure) {
        scrypt::reportFailure(failure);
        return 1;
    }
}
