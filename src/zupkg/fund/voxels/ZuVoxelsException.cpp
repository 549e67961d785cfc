#include "zupkg/fund/voxels/ZuVoxelsException.hpp"
