#include "curve/point.hpp"
