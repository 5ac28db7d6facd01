#include "app/integer_text.hpp"
