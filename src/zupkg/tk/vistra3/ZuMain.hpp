// The displayer's application object: reads the displayer's options, prints
// the help on request, and opens one window per scene file of the command
// line, or the default scene when none is named.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zupkg::tk::vistra3 {

class ZuMain {
public:
    ZuMain() = default;

    // Any failure is shown in a text window titled "VS" and printed to
    // standard error; windows already open stay open and the files after
    // the failing one are not read.
    void main(const std::vector<std::string>& args);

    // Kept from the command line; the windows take theirs from the scene files.
    int32_t winXSize = 200;
    int32_t winYSize = 200;
    double transRes = 0.1;
    double rotRes = 10.0;
    bool contrlSynchronously = true;

private:
    void run(const std::vector<std::string>& args);
    static void createDefaultModels();
};

} // namespace zupkg::tk::vistra3
