#include "app/output.hpp"
