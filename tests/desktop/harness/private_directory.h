#pragma once

#include <filesystem>
#include <string>

namespace desktop {

// A directory that only this test can reach, made fresh (in the temporary directory unless told)
// and removed with all it holds when the test is done with it: a runtime directory, a place for a
// socket or for the files a case writes. Throws std::runtime_error when it cannot be made.
class PrivateDirectory {
public:
    // `prefix` names its maker in `parent`, for whoever finds one left behind.
    explicit PrivateDirectory(
        const std::string& prefix,
        const std::filesystem::path& parent = std::filesystem::temp_directory_path());
    ~PrivateDirectory();
    PrivateDirectory(const PrivateDirectory&) = delete;
    PrivateDirectory& operator=(const PrivateDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string string() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

}  // namespace desktop
