#include "app/run.hpp"
