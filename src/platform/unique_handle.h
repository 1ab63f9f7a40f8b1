#pragma once

#include <utility>

namespace platform {

// Owns one window-system resource (an X GC, cursor or pixmap; a Win32 DC, bitmap or window)
// and frees it exactly once, however the owner goes away: a constructor that throws halfway,
// a second assignment, or the end of the owner's life.
//
// `Free` is a callable object that does the freeing; it may carry what the call needs beside
// the handle (an X Display, say). An empty handle is `Handle{}`: 0 for X ids, nullptr for
// pointers and Win32 handles; it is never freed.
template <typename Handle, typename Free>
class UniqueHandle {
public:
    UniqueHandle() = default;
    UniqueHandle(Handle handle, Free free) : handle_(handle), free_(std::move(free)) {}
    ~UniqueHandle() { reset(); }

    UniqueHandle(UniqueHandle&& other) noexcept
        : handle_(std::exchange(other.handle_, Handle{})), free_(std::move(other.free_)) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, Handle{});
            free_ = std::move(other.free_);
        }
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    Handle get() const { return handle_; }
    explicit operator bool() const { return handle_ != Handle{}; }

    // Frees the resource now; the handle is empty afterwards.
    void reset() {
        if (handle_ != Handle{}) free_(std::exchange(handle_, Handle{}));
    }
    // Gives the resource up without freeing it: someone else frees it from now on.
    Handle release() { return std::exchange(handle_, Handle{}); }

private:
    Handle handle_{};
    Free free_{};
};

}  // namespace platform
