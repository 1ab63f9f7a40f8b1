// Drives the portal capture for the session script.
//   portal_probe capture WIDTHxHEIGHT X,Y...
//                                captures as if the outputs spanned WIDTHxHEIGHT, and prints
//                                the picture's size, then the colour at each point:
//                                "1040x480 #336699 #000000"
//   portal_probe locate          asks the portal alone and prints the path of the file it
//                                wrote, leaving the file where it is
// A failure prints its message on stderr and exits with 1.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/failure.h"
#include "platform/wayland/capture/portal/portal_file.h"
#include "platform/wayland/capture/portal/portal_request.h"
#include "platform/wayland/capture/portal/portal_screenshot.h"

namespace {

int capture(const char* spanned, int count, char** points) {
    platform::Size expected;
    if (std::sscanf(spanned, "%dx%d", &expected.width, &expected.height) != 2) {
        std::fprintf(stderr, "portal_probe: %s is not a size\n", spanned);
        return 2;
    }
    const platform::Image picture = platform::wayland::portal_screenshot(expected);
    std::printf("%dx%d", picture.width(), picture.height());
    for (int i = 0; i < count; ++i) {
        int x = -1, y = -1;
        if (std::sscanf(points[i], "%d,%d", &x, &y) != 2 || x < 0 || y < 0 ||
            x >= picture.width() || y >= picture.height()) {
            std::fprintf(stderr, "portal_probe: %s is not a point of the picture\n", points[i]);
            return 2;
        }
        std::printf(" #%06x", unsigned(picture.at(x, y)));
    }
    std::printf("\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc >= 3 && std::strcmp(argv[1], "capture") == 0)
            return capture(argv[2], argc - 3, argv + 3);
        if (argc == 2 && std::strcmp(argv[1], "locate") == 0) {
            const std::string uri = platform::wayland::request_portal_screenshot();
            std::printf("%s\n", platform::wayland::file_uri_path(uri).c_str());
            return 0;
        }
        std::fprintf(stderr,
                     "usage: portal_probe capture WIDTHxHEIGHT X,Y... | portal_probe locate\n");
        return 2;
    } catch (const platform::Failure& failure) {
        std::fprintf(stderr, "portal_probe: %s\n", failure.what());
        return 1;
    }
}
