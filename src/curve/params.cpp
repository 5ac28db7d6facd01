#include "curve/params.hpp"
