#pragma once

#include <string>

#include "platform/platform.h"

namespace platform::win32 {

// A Failure "what failed: why" whose why is the system's text for GetLastError(). Call it
// straight after the call that failed, before anything else can overwrite the error.
Failure last_error(const std::string& what);

}  // namespace platform::win32
