/*
 * Checks the two steps between the portal's answer and the picture's bytes: file_uri_path turns a
 * file URI into a local path, and take_file reads that file and deletes it. The URI cases are
 * tables, one for accepted and one for refused URIs. The file cases work on real files in a
 * private directory and look afterwards at what is left on disk, because whether a file is deleted
 * depends on why it was refused.
 */
#include "platform/wayland/capture/portal/portal_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "harness/private_directory.h"
#include "platform/failure.h"

namespace {

namespace fs = std::filesystem;
using platform::wayland::file_uri_path;
using platform::wayland::take_file;

// Gives the failure's text, or a fixed phrase that contains none of the expected reasons, so a
// call that wrongly succeeds fails the search and the message says why.
std::string failure_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const platform::Failure& failure) {
        return failure.what();
    }
    return "(no failure)";
}

struct Uri {
    const char* uri;
    // The decoded path in the accepted table, a part of the failure's text in the refused one.
    const char* path_or_reason;
};
void PrintTo(const Uri& c, std::ostream* out) { *out << c.uri; }

class FileUri : public testing::TestWithParam<Uri> {};
class RefusedUri : public testing::TestWithParam<Uri> {};

TEST_P(FileUri, NamesTheDecodedLocalPath) {
    EXPECT_EQ(file_uri_path(GetParam().uri), GetParam().path_or_reason);
}

// Escapes are undone once: "10%3A32%25.png" gives "10:32%.png", and the "%" that comes out does
// not start another escape. Hex digits count in either case, as %C3 and %c3 show.
INSTANTIATE_TEST_SUITE_P(
    Accepted, FileUri,
    testing::Values(Uri{"file:///home/ann/shot.png", "/home/ann/shot.png"},
                    Uri{"file://localhost/home/ann/shot.png", "/home/ann/shot.png"},
                    Uri{"FILE:///home/ann/shot.png", "/home/ann/shot.png"},
                    Uri{"file:///home/ann/Screenshot%20from%2010%3A32%25.png",
                        "/home/ann/Screenshot from 10:32%.png"},
                    Uri{"file:///home/ann/%C3%A9t%c3%a9.png", "/home/ann/\xc3\xa9t\xc3\xa9.png"}));

TEST_P(RefusedUri, ThrowsFailureWithTheReason) {
    const std::string failure = failure_of([] { file_uri_path(GetParam().uri); });
    EXPECT_NE(failure.find(GetParam().path_or_reason), std::string::npos) << failure;
}

// An escaped slash would add a separator that the URI's own path does not have: "..%2Fshot.png"
// would decode to "../shot.png". An escaped NUL would end the path early in calls that take a C
// string.
INSTANTIATE_TEST_SUITE_P(
    Refused, RefusedUri,
    testing::Values(Uri{"http://example.org/shot.png", "not a file:// URI"},
                    Uri{"/home/ann/shot.png", "not a file:// URI"},
                    Uri{"file:home/ann/shot.png", "not a file:// URI"},
                    Uri{"file://example.org/home/ann/shot.png", "names no file on this machine"},
                    Uri{"file://", "names no file on this machine"},
                    Uri{"file:///home/ann/shot.png?size=2", "a query or a fragment"},
                    Uri{"file:///home/ann/shot.png#top", "a query or a fragment"},
                    Uri{"file:///home/ann/shot%2", "a malformed escape"},
                    Uri{"file:///home/ann/%zzshot.png", "a malformed escape"},
                    Uri{"file:///home/ann/..%2Fshot.png", "an escaped '/' or NUL"},
                    Uri{"file:///home/ann/shot%00.png", "an escaped '/' or NUL"}));

// A directory of its own for each case, removed afterwards.
class TakeFile : public testing::Test {
protected:
    // The temporary stream is closed before the path is returned, so the contents are on file when
    // take_file opens it.
    fs::path write(const std::string& name, const std::string& contents) {
        std::ofstream(directory.path() / name, std::ios::binary) << contents;
        return directory.path() / name;
    }

    const desktop::PrivateDirectory directory{"take-file"};
};

// 1048576 bytes, the figure that the failure for the oversized file quotes below; the two have to
// change together.
constexpr std::uint64_t any_size = 1 << 20;

TEST_F(TakeFile, ReadsARegularFileAndDeletesIt) {
    // The length is given because the contents hold a NUL, at which a plain literal would stop: 1
    // + 3 + 1 + 4 = 9 bytes.
    const fs::path picture = write("picture.png", std::string("\x89PNG\0rest", 9));

    // The bound equals the file's size, so this also shows that a file of exactly the largest size
    // is accepted.
    const std::vector<std::uint8_t> bytes = take_file(picture, 9);

    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string("\x89PNG\0rest", 9));
    EXPECT_FALSE(fs::exists(fs::symlink_status(picture)));
}

// Whatever is not a regular file is refused, and nothing is deleted: neither the link nor
// what it points to.
TEST_F(TakeFile, RefusesAnythingButARegularFileAndDeletesNothing) {
    const fs::path target = write("secret", "keep me");
    fs::create_symlink(target, directory.path() / "link");
    fs::create_directory(directory.path() / "directory");
    // Opening a pipe for reading normally waits for a writer, and there is none here, so a
    // take_file that opened it that way would hang this test.
    ASSERT_EQ(mkfifo((directory.path() / "pipe").c_str(), 0600), 0);

    const struct {
        const char* name;
        const char* reason;
    } cases[] = {{"link", "is a symbolic link"},
                 {"directory", "is not a regular file"},
                 {"pipe", "is not a regular file"},
                 {"missing", "cannot open"}};
    for (const auto& c : cases) {
        const fs::path path = directory.path() / c.name;
        const std::string failure = failure_of([&] { take_file(path, any_size); });
        EXPECT_NE(failure.find(c.reason), std::string::npos) << c.name << ": " << failure;
        // symlink_status looks at the link itself; exists on the plain path would follow it and
        // miss that the link had been deleted.
        EXPECT_EQ(fs::exists(fs::symlink_status(path)), std::string(c.name) != "missing") << c.name;
    }
    EXPECT_TRUE(fs::is_regular_file(target));
}

// A file of 8 GiB, with no disk behind it: its size is refused before anything is read (the
// failure tells the size that only the file's metadata knows), and it is deleted all the same.
TEST_F(TakeFile, RefusesAFileLargerThanTheBoundUnreadAndDeletesIt) {
    const fs::path picture = write("picture.png", "");
    // truncate extends the empty file to 8 * 2^30 = 8589934592 bytes. The shift is done in off_t
    // because the result does not fit in a 32-bit int.
    ASSERT_EQ(truncate(picture.c_str(), off_t{8} << 30), 0);

    const std::string failure = failure_of([&] { take_file(picture, any_size); });

    EXPECT_NE(failure.find("is larger than any picture of the screens (8589934592 bytes, at most "
                           "1048576)"),
              std::string::npos)
        << failure;
    EXPECT_FALSE(fs::exists(fs::symlink_status(picture)));
}

}  // namespace
