// Runs a python3 script (Debian's interpreter, with numpy) as an independent
// oracle: the numbers go in through a temporary file, the answers come back
// as whitespace-separated reals on standard output.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// The script reads the input file named by sys.argv[1]. A failing script
// (a missing module included) fails the calling test.
std::vector<double> runOracle(const std::string& script, const std::vector<double>& input);

} // namespace testsupport
