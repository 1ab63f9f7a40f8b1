/*
 * Turns an exception into its one-line report by testing its dynamic type, prefixing whatever it
 * does not recognise.
 */
#include "platform/failure.h"

#include <new>

namespace platform {

std::string describe_failure(const std::exception& error) {
    if (dynamic_cast<const Failure*>(&error)) return error.what();
    if (dynamic_cast<const std::bad_alloc*>(&error)) return "out of memory";
    return std::string("unexpected error: ") + error.what();
}

}  // namespace platform
