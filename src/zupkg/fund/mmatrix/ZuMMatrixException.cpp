#include "zupkg/fund/mmatrix/ZuMMatrixException.hpp"
