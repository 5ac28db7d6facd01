#include "app/bytes.hpp"
