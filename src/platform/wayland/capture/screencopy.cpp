/*
 * Copies outputs through the zwlr_screencopy protocol, with one frame object per output.
 * Constructing a Screencopy asks for a frame; the compositor's buffer event then fills offer_, the
 * next advance creates a matching buffer and asks for the copy, and a ready or failed event
 * settles the result. The listeners run while capture_outputs dispatches the connection, and they
 * record state for its loop to read.
 */
#include "platform/wayland/capture/screencopy.h"

#include "platform/wayland/capture/output_capture.h"

namespace platform::wayland {

namespace {

// One output's screencopy frame. Version 1 offers exactly one buffer, at once.
class Screencopy final : public OutputCapture {
public:
    Screencopy(Connection& connection, const Output& output)
        : OutputCapture(output), connection_(connection) {
        // Without the pointer: the overlay would show it frozen where it was.
        frame_ = own(zwlr_screencopy_manager_v1_capture_output(connection.globals().screencopy(), 0,
                                                               output.output.get()),
                     zwlr_screencopy_frame_v1_destroy);
        // The listener keeps this as its data, so the object must stay at its address while the
        // frame lives; make_unique below gives it a fixed one.
        zwlr_screencopy_frame_v1_add_listener(frame_.get(), &listener, this);
        // Taken along with the frame request. take_buffer later fills in the other pixel fields
        // but leaves transform and y_invert alone.
        pixels_.transform = output.transform;
    }

    // Called again on each pass of the capture loop, so it does nothing until a buffer is offered,
    // and copying_ keeps it from asking for a second copy.
    void advance(wl_shm* shm) override {
        if (!offered_ || copying_ || finished()) return;
        copying_ = true;
        zwlr_screencopy_frame_v1_copy(frame_.get(), take_buffer(shm, offer_));
    }

    std::string awaited() const override { return "copy the outputs"; }

private:
    static const zwlr_screencopy_frame_v1_listener listener;

    Connection& connection_;
    Owned<zwlr_screencopy_frame_v1> frame_;
    BufferOffer offer_;
    bool offered_ = false;
    bool copying_ = false;
};

const zwlr_screencopy_frame_v1_listener Screencopy::listener = {
    .buffer =
        [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t format, std::uint32_t width,
           std::uint32_t height, std::uint32_t stride) {
            auto& copy = *static_cast<Screencopy*>(data);
            copy.connection_.run_listener([&] {
                // Only the first offer counts: a later one could otherwise change offer_ after the
                // buffer was made from it.
                if (copy.offered_) return;
                copy.offered_ = true;
                copy.offer_.add_format(format);
                copy.offer_.size = offered_size(width, height);
                copy.offer_.stride = stride;
            });
        },
    .flags =
        [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t flags) {
            // Used when the picture is composed, after the waiting is over, so it need not arrive
            // before the copy is asked for.
            static_cast<Screencopy*>(data)->pixels_.y_invert =
                flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT;
        },
    // Only a copy asked for can be ready: one before it would leave the buffer as it was
    // made, black, and the frame is done with either way.
    .ready =
        [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {
            auto& copy = *static_cast<Screencopy*>(data);
            copy.connection_.run_listener([&] {
                if (copy.copying_)
                    copy.copied_ = true;
                else
                    copy.failure_ =
                        "the compositor said an output was copied before it was asked to copy it";
            });
        },
    .failed =
        [](void* data, zwlr_screencopy_frame_v1*) {
            auto& copy = *static_cast<Screencopy*>(data);
            // The failure is noted, not thrown, because capture_outputs first checks whether the
            // output has simply gone away.
            copy.connection_.run_listener(
                [&] { copy.failure_ = "the compositor failed to copy an output"; });
        },
};

}  // namespace

Image capture_through_screencopy(Connection& connection) {
    return capture_outputs(connection, [&connection](const Output& output) {
        return std::make_unique<Screencopy>(connection, output);
    });
}

}  // namespace platform::wayland
