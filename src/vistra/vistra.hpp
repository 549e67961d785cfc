// The program's entry: the built-in sample scene, or the 3D model displayer
// with the whole command line.
#pragma once

#include <string>
#include <vector>

class vistra {
public:
    vistra() = delete;

    // args are the command-line arguments after the program name. A failure
    // is printed to standard error and ends the entry without a window.
    static void main(const std::vector<std::string>& args);
    static void sampleProgram1();
};
