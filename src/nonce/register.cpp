#include "nonce/register.hpp"
