// The program's entry point.
#include <cstdio>

int main() {
    std::fputs("vistra: the 3D model displayer is not built yet\n", stderr);
    return 2;
}
