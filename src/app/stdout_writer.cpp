#include "app/stdout_writer.hpp"
