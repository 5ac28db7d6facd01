#include "app/signing.hpp"
