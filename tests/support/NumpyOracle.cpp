/*
 * Hands doubles to a Python script through a text file and parses its standard output back into
 * doubles; a failed run is reported as a test failure.
 */
#include "support/NumpyOracle.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>

#include "support/TestSupport.hpp"

namespace testsupport {

std::vector<double> runOracle(const std::string& script, const std::vector<double>& input) {
    testsupport::TempDir dir;
    std::ostringstream in;
    // Seventeen significant digits let a finite double survive the trip through decimal text
    // unchanged.
    in.precision(17);
    for (double v : input)
        in << v << '\n';
    testsupport::writeAll(dir.file("input.txt"), in.str());
    testsupport::writeAll(dir.file("oracle.py"), script);
    const std::string command = "/usr/bin/python3 " + dir.file("oracle.py") + " " + dir.file("input.txt");
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return {};
    }
    std::string out;
    char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
        out.append(buffer, got);
    // release() takes the pipe from its deleter, which would otherwise close it again; the result
    // of pclose carries the script's exit status.
    const int status = pclose(pipe.release());
    EXPECT_EQ(status, 0) << "the oracle failed: " << command;
    std::vector<double> values;
    std::istringstream read(out);
    double v;
    while (read >> v)
        values.push_back(v);
    return values;
}

} // namespace testsupport
