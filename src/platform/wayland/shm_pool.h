#pragma once

#include <wayland-client.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/geometry.h"
#include "platform/wayland/wayland_handle.h"

namespace platform::wayland {

// Buffers of one size and format in one block of shared memory, made at once: drawing a frame
// then allocates nothing. Throws Failure when the memory cannot be had.
class ShmPool {
public:
    struct Buffer {
        ShmPool* pool = nullptr;
        Owned<wl_buffer> buffer;
        std::uint8_t* data = nullptr;
        bool busy = false;  // the compositor reads it until it releases it
    };

    // Rows of `stride` bytes, which must hold `size.width` pixels of 4 bytes. The sizes may come
    // from the compositor, so they are taken wide and checked. `released` is called whenever
    // the compositor gives a buffer back, from a listener: it must not throw.
    ShmPool(wl_shm* shm, std::size_t count, Size size, std::int64_t stride, std::uint32_t format,
            std::function<void()> released = {});
    ~ShmPool();
    ShmPool(const ShmPool&) = delete;
    ShmPool& operator=(const ShmPool&) = delete;

    Size size() const { return size_; }
    int stride() const { return stride_; }
    // A buffer the compositor has released, or nullptr when it holds them all.
    Buffer* idle_buffer();
    Buffer& buffer(std::size_t index) { return buffers_[index]; }

private:
    static const wl_buffer_listener release_listener;

    Size size_;
    int stride_;
    std::size_t bytes_ = 0;
    void* memory_ = nullptr;
    std::vector<Buffer> buffers_;
    std::function<void()> released_;
};

}  // namespace platform::wayland
