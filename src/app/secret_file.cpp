#include "app/secret_file.hpp"
