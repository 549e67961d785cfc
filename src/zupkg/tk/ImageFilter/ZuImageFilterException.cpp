#include "zupkg/tk/ImageFilter/ZuImageFilterException.hpp"
