#include "curve/inverse.hpp"
