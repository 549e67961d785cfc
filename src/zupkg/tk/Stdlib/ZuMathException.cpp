#include "zupkg/tk/Stdlib/ZuMathException.hpp"
