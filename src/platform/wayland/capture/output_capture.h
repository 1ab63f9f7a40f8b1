#pragma once

#include <wayland-client.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/image.h"
#include "platform/wayland/capture/buffer_offer.h"
#include "platform/wayland/capture/screen_pixels.h"
#include "platform/wayland/shm_pool.h"
#include "platform/wayland/wayland_connection.h"

// What every way of copying the outputs shares: the checks of the compositor's offer, the
// bound on its answer, and the picture made of the copies.
namespace platform::wayland {

// Long enough for a compositor busy with its next frames; a person must not face a pause with
// no end before the overlay shows.
inline constexpr auto answer_time = std::chrono::seconds(5);

// One output's copy on its way, whichever protocol brings it. It keeps what it needs of its
// output by value: the output may go while the copy is pending.
class OutputCapture {
public:
    explicit OutputCapture(const Output& output);
    virtual ~OutputCapture();
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    // Goes on with what the compositor's events have brought since the last call: memory for
    // the copy once the offer is known, another try. Called only while the output is there.
    // Throws Failure when the offer cannot be read.
    virtual void advance(wl_shm* shm) = 0;
    // What the compositor has not yet done, for the line when it does not come in time: "copy
    // the outputs".
    virtual std::string awaited() const = 0;

    std::uint32_t output_name() const { return output_name_; }
    const OutputArea& area() const { return area_; }
    Size mode() const { return mode_; }
    bool finished() const { return copied_ || failure_; }
    // The line's end when the compositor gave no copy.
    const std::optional<std::string>& failure() const { return failure_; }
    // The copy, once finished without failure.
    const OutputPixels& pixels() const { return pixels_; }

protected:
    // A buffer of shared memory as `offer` has it, once it is checked against the output
    // (check_offer). Replaces the buffer taken before. Throws Failure.
    wl_buffer* take_buffer(wl_shm* shm, const BufferOffer& offer);

    OutputPixels pixels_;
    bool copied_ = false;
    std::optional<std::string> failure_;

private:
    std::uint32_t output_name_;
    OutputArea area_;
    Size mode_;
    std::unique_ptr<ShmPool> memory_;
};

using StartCapture = std::function<std::unique_ptr<OutputCapture>(const Output&)>;

// Every output at once, each started by `start`: the compositor copies them on its next
// frames, in parallel. One picture pixel to one screen pixel, each output where the layout
// puts it; what no output covers is black. Throws Failure.
Image capture_outputs(Connection& connection, const StartCapture& start);

}  // namespace platform::wayland
