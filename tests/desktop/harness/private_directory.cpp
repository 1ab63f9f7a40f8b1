#include "harness/private_directory.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace desktop {

namespace fs = std::filesystem;

PrivateDirectory::PrivateDirectory(const std::string& prefix, const fs::path& parent) {
    std::string pattern = (parent / (prefix + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a directory like " + pattern);
    path_ = pattern;
}

// Whatever is left in it goes too; a part that will not go must not fail the test that is
// ending.
PrivateDirectory::~PrivateDirectory() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

}  // namespace desktop
