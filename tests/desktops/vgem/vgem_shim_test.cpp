// The stand-in's buffers as the compositors that run on it share them. Linked to the stand-in,
// whose ioctl comes before libc's; /dev/null plays the node.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/ioctl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace {

// The kernel's DRM ABI, as the stand-in answers it.
struct CreateDumb {
    std::uint32_t height, width, bpp, flags;
    std::uint32_t handle, pitch;
    std::uint64_t size;
};
struct MapDumb {
    std::uint32_t handle, pad;
    std::uint64_t offset;
};
struct PrimeHandle {
    std::uint32_t handle, flags;
    std::int32_t fd;
};
struct GemClose {
    std::uint32_t handle, pad;
};
const unsigned long create_dumb = _IOWR('d', 0xb2, CreateDumb);
const unsigned long map_dumb = _IOWR('d', 0xb3, MapDumb);
const unsigned long handle_to_fd = _IOWR('d', 0x2d, PrimeHandle);
const unsigned long fd_to_handle = _IOWR('d', 0x2e, PrimeHandle);
const unsigned long gem_close = _IOW('d', 0x09, GemClose);

bool mapped(int device, std::uint32_t handle) {
    MapDumb map{handle, 0, 0};
    return ioctl(device, map_dumb, &map) == 0;
}

// Two GBM devices in one process (Hyprland's) import the buffer that one of them made, each
// on a device fd of its own, and each closes its handle: the buffer must stay until the last
// close, as it would with the kernel's separate handles.
TEST(VgemStandIn, ABufferImportedByASecondDeviceStaysUntilBothHaveClosedIt) {
    setenv("VGEM_SHIM_NODE", "/dev/null", 1);
    const int maker = open("/dev/null", O_RDWR | O_CLOEXEC);
    const int importer = open("/dev/null", O_RDWR | O_CLOEXEC);
    ASSERT_GE(maker, 0);
    ASSERT_GE(importer, 0);

    CreateDumb buffer{64, 64, 32, 0, 0, 0, 0};
    ASSERT_EQ(ioctl(maker, create_dumb, &buffer), 0) << errno;
    PrimeHandle exported{buffer.handle, O_CLOEXEC, -1};
    ASSERT_EQ(ioctl(maker, handle_to_fd, &exported), 0) << errno;
    PrimeHandle imported{0, 0, exported.fd};
    ASSERT_EQ(ioctl(importer, fd_to_handle, &imported), 0) << errno;
    EXPECT_EQ(imported.handle, buffer.handle) << "the same buffer, the same handle";

    GemClose first{buffer.handle, 0};
    ASSERT_EQ(ioctl(maker, gem_close, &first), 0) << errno;
    EXPECT_TRUE(mapped(importer, imported.handle)) << "gone while the importer holds it";
    GemClose last{imported.handle, 0};
    EXPECT_EQ(ioctl(importer, gem_close, &last), 0) << "the importer's close failed: " << errno;
    EXPECT_FALSE(mapped(importer, imported.handle)) << "still there after both closed it";

    close(exported.fd);
    close(importer);
    close(maker);
}

}  // namespace
