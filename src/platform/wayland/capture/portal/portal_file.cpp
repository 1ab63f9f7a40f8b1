/*
 * Turns the picture's URI into a local path, then reads the file at that path and deletes it.
 * file_uri_path checks scheme, host and query on the raw text and decodes the path last, so an
 * escaped character can't pass for URI syntax. take_file opens the path once and makes its checks
 * and reads through that descriptor; the path is used again only to delete. Problems end in a
 * Failure that holds the reason alone.
 */
#include "platform/wayland/capture/portal/portal_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/failure.h"

namespace platform::wayland {

namespace {

std::optional<int> hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
    return true;
}

// Decodes each escape once, so "%20" becomes 2 * 16 + 0 = 32, a space, and "%2541" becomes "%41"
// and stays so.
std::string percent_decoded(std::string_view text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        // Both digits must lie inside the text: in "a%2" the escape starts at 1, and 1 + 2 is not
        // below the size 3. A missing or bad high digit leaves low empty too, so one check covers
        // both.
        const auto high = i + 2 < text.size() ? hex_value(text[i + 1]) : std::nullopt;
        const auto low = high ? hex_value(text[i + 2]) : std::nullopt;
        if (!low) throw Failure("a malformed escape in the picture's URI");
        const char c = char(*high * 16 + *low);
        // A decoded '/' would add a path separator the URI did not show, and a NUL would cut the
        // path short at c_str().
        if (c == '/' || c == '\0') throw Failure("an escaped '/' or NUL in the picture's URI");
        decoded += c;
        i += 2;
    }
    return decoded;
}

// Owns the descriptor, so every throw in take_file closes it. A negative value, from a failed
// open, is held but not closed. Not copyable, since two owners would close it twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// 0, or the errno of what went wrong. The size is checked again as the file is read, since it
// may grow meanwhile.
int read_whole(int fd, std::uint64_t max_bytes, std::vector<std::uint8_t>& bytes) {
    std::uint8_t chunk[1 << 16];
    for (;;) {
        const ssize_t count = read(fd, chunk, sizeof chunk);
        if (count == 0) return 0;
        if (count < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // Checked before the chunk is added, so bytes never outgrows max_bytes; a file of exactly
        // that size is accepted.
        if (bytes.size() + std::uint64_t(count) > max_bytes) return EFBIG;
        bytes.insert(bytes.end(), chunk, chunk + count);
    }
}

std::string reason(int error) { return std::strerror(error); }

}  // namespace

std::string file_uri_path(std::string_view uri) {
    constexpr std::string_view scheme = "file://";
    // A URI shorter than the scheme fails here on its size, so the substr after it can't start out
    // of range.
    if (!equal_ignoring_case(uri.substr(0, scheme.size()), scheme))
        throw Failure("the picture's URI is not a file:// URI");
    std::string_view rest = uri.substr(scheme.size());
    const std::size_t path_start = rest.find('/');
    const std::string_view host = rest.substr(0, path_start);
    if (path_start == std::string_view::npos || !(host.empty() || host == "localhost"))
        throw Failure("the picture's URI names no file on this machine");
    if (rest.find_first_of("?#") != std::string_view::npos)
        throw Failure("the picture's URI has a query or a fragment");
    return percent_decoded(rest.substr(path_start));
}

std::vector<std::uint8_t> take_file(const std::string& path, std::uint64_t max_bytes) {
    // O_NONBLOCK so that a FIFO planted at the path cannot make the open wait forever.
    const FileDescriptor file(
        open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) {
        if (errno == ELOOP) throw Failure("the picture at " + path + " is a symbolic link");
        throw Failure("cannot open the picture at " + path + " (" + reason(errno) + ")");
    }
    struct stat opened {};
    if (fstat(file.get(), &opened) != 0)
        throw Failure("cannot inspect the picture at " + path + " (" + reason(errno) + ")");
    // A FIFO opens at once with O_NONBLOCK and is turned away here, before any read or unlink.
    if (!S_ISREG(opened.st_mode))
        throw Failure("the picture at " + path + " is not a regular file");

    std::vector<std::uint8_t> bytes;
    // The error is kept, not thrown, so that the deletion below comes first.
    const int read_error = std::uint64_t(opened.st_size) > max_bytes
                               ? EFBIG
                               : read_whole(file.get(), max_bytes, bytes);
    // Delete the very file that was read: if something else has taken its name since, leave
    // that alone.
    struct stat now {};
    // Device and inode together identify the file. When lstat fails, nothing is deleted and the
    // bytes read still count.
    if (lstat(path.c_str(), &now) == 0 && now.st_dev == opened.st_dev &&
        now.st_ino == opened.st_ino && unlink(path.c_str()) != 0)
        throw Failure("cannot delete the picture at " + path + " (" + reason(errno) + ")");
    if (read_error == EFBIG)
        throw Failure("the picture at " + path + " is larger than any picture of the screens (" +
                      std::to_string(opened.st_size) + " bytes, at most " +
                      std::to_string(max_bytes) + ")");
    if (read_error)
        throw Failure("cannot read the picture at " + path + " (" + reason(read_error) + ")");
    return bytes;
}

}  // namespace platform::wayland
