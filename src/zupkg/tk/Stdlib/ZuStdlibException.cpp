#include "zupkg/tk/Stdlib/ZuStdlibException.hpp"
