/*
 * Shares one block of memory with the compositor and cuts it into equal buffers laid end to end.
 * The constructor checks the sizes, creates and maps an anonymous file, then makes the buffers
 * over it. idle_buffer finds one that is not busy, and the release event clears that flag; nothing
 * here sets it, so the user of a buffer must do so when handing it over.
 */
#include "platform/wayland/shm_pool.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace platform::wayland {

namespace {

[[noreturn]] void fail(const char* what) {
    throw Failure(std::string("cannot share memory with the compositor: ") + what + ": " +
                  std::strerror(errno));
}

}  // namespace

const wl_buffer_listener ShmPool::release_listener = {
    .release =
        [](void* data, wl_buffer*) {
            auto& buffer = *static_cast<ShmPool::Buffer*>(data);
            // Cleared before the callback, so that the callback can already get this buffer from
            // idle_buffer.
            buffer.busy = false;
            if (buffer.pool->released_) buffer.pool->released_();
        },
};

ShmPool::ShmPool(wl_shm* shm, std::size_t count, Size size, std::int64_t stride,
                 std::uint32_t format, std::function<void()> released)
    : size_(size), buffers_(count), released_(std::move(released)) {
    // wl_shm measures a pool in a signed 32-bit number. Checked in this order, no product
    // leaves 64 bits.
    const bool fits = size.width > 0 && size.height > 0 && count > 0 &&
                      stride >= std::int64_t(size.width) * 4 && stride <= INT32_MAX &&
                      stride * size.height <= INT32_MAX / std::int64_t(count);
    // Two buffers of 1920x1080 in rows of 7680 bytes take 8294400 bytes each, below the limit of
    // 1073741823 for each of two.
    if (!fits)
        throw Failure("cannot share memory with the compositor: no pool holds buffers of " +
                      dimensions(size) + " pixels in rows of " + std::to_string(stride) +
                      " bytes");
    stride_ = int(stride);
    const std::size_t one = std::size_t(stride) * std::size_t(size.height);
    bytes_ = one * count;
    const int fd = memfd_create("meltdown-prank", MFD_CLOEXEC);
    if (fd < 0) fail("memfd_create");
    // A new memfd is empty, and touching mapped pages past the end of the file would raise SIGBUS.
    if (ftruncate(fd, off_t(bytes_)) < 0) {
        close(fd);
        fail("ftruncate");
    }
    memory_ = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory_ == MAP_FAILED) {
        memory_ = nullptr;
        close(fd);
        fail("mmap");
    }
    // The buffers keep the memory; the pool object goes at the end of this constructor.
    const Owned<wl_shm_pool> pool =
        own(wl_shm_create_pool(shm, fd, int(bytes_)), wl_shm_pool_destroy);
    // The mapping keeps the file alive here, and libwayland duplicated the descriptor when it
    // queued the request.
    close(fd);
    for (std::size_t i = 0; i < count; ++i) {
        Buffer& b = buffers_[i];
        b.pool = this;
        b.data = static_cast<std::uint8_t*>(memory_) + i * one;
        b.buffer = own(wl_shm_pool_create_buffer(pool.get(), int(i * one), size.width,
                                                 size.height, stride_, format),
                       wl_buffer_destroy);
        // The listener keeps the address of b, which holds because buffers_ gets its full length
        // at once and never grows.
        wl_buffer_add_listener(b.buffer.get(), &release_listener, &b);
    }
}

ShmPool::~ShmPool() {
    // Destroys the buffers before the memory they describe is unmapped.
    buffers_.clear();
    if (memory_) munmap(memory_, bytes_);
}

// Does not reserve the buffer: until busy is set, the next call returns the same one.
ShmPool::Buffer* ShmPool::idle_buffer() {
    for (Buffer& b : buffers_)
        if (!b.busy) return &b;
    return nullptr;
}

}  // namespace platform::wayland
