#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::wayland {

// The local path that a file:// URI names, percent-decoded. Anything else (another scheme,
// another host, a query, a bad escape, an escaped '/' or NUL) throws Failure with the reason
// alone: the program only ever reads a file it was pointed at plainly.
std::string file_uri_path(std::string_view uri);

// The contents of the regular file at `path`, which is deleted as soon as it has been read,
// even when reading it fails. A file larger than `max_bytes` is refused, before any of it is
// read, and deleted too. A symbolic link, a directory, a pipe or a device is refused and left
// alone. Throws Failure with the reason alone.
std::vector<std::uint8_t> take_file(const std::string& path, std::uint64_t max_bytes);

}  // namespace platform::wayland
