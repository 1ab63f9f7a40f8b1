#include "platform/wayland/capture/image_copy.h"

#include <utility>

#include "platform/wayland/capture/output_capture.h"

namespace platform::wayland {

namespace {

// A compositor whose buffer constraints change again at each try is not waited for longer
// than this many tries, nor past the answer's bound.
constexpr int most_tries = 3;

std::string reason_named(std::uint32_t reason) {
    switch (reason) {
    case EXT_IMAGE_COPY_CAPTURE_FRAME_V1_FAILURE_REASON_UNKNOWN:
        return "unknown";
    case EXT_IMAGE_COPY_CAPTURE_FRAME_V1_FAILURE_REASON_BUFFER_CONSTRAINTS:
        return "buffer_constraints";
    case EXT_IMAGE_COPY_CAPTURE_FRAME_V1_FAILURE_REASON_STOPPED:
        return "stopped";
    default:
        return std::to_string(reason);
    }
}

// One output's capture session, and its one frame at a time. The session tells the buffer
// constraints, and tells them again whenever they change; a frame whose buffer no longer
// fits them fails, and is tried again with a buffer made anew.
class ImageCopy final : public OutputCapture {
public:
    ImageCopy(Connection& connection, const Output& output)
        : OutputCapture(output), connection_(connection) {
        source_ = own(ext_output_image_capture_source_manager_v1_create_source(
                          connection.globals().output_capture_sources(), output.output.get()),
                      ext_image_capture_source_v1_destroy);
        // Options 0, without the pointer: the overlay would show it frozen where it was.
        session_ = own(ext_image_copy_capture_manager_v1_create_session(
                           connection.globals().image_copy_capture(), source_.get(), 0),
                       ext_image_copy_capture_session_v1_destroy);
        ext_image_copy_capture_session_v1_add_listener(session_.get(), &session_listener, this);
    }

    void advance(wl_shm* shm) override {
        if (finished()) return;
        if (frame_state_ == FrameState::failed) {
            frame_.reset();
            if (failure_reason_ !=
                    EXT_IMAGE_COPY_CAPTURE_FRAME_V1_FAILURE_REASON_BUFFER_CONSTRAINTS ||
                tries_ == most_tries) {
                failure_ = "the compositor failed to copy an output (reason: " +
                           reason_named(failure_reason_) +
                           (tries_ > 1 ? ", " + std::to_string(tries_) + " tries" : "") + ")";
                return;
            }
            frame_state_ = FrameState::none;
        }
        if (frame_state_ == FrameState::ready) {
            if (transform_ > WL_OUTPUT_TRANSFORM_FLIPPED_270) {
                failure_ = "the compositor turned an output's copy by transform " +
                           std::to_string(transform_) + ", which no output has";
                return;
            }
            pixels_.transform = std::int32_t(transform_);
            copied_ = true;
            return;
        }
        if (stopped_) {
            failure_ = "the compositor stopped capturing an output";
            return;
        }
        if (frame_state_ == FrameState::none && constraints_known_) capture(shm);
    }

    std::string awaited() const override {
        return constraints_known_ ? "copy the outputs" : "tell the buffer constraints of an output";
    }

private:
    enum class FrameState { none, pending, ready, failed };

    void capture(wl_shm* shm) {
        wl_buffer* buffer = take_buffer(shm, constraints_);
        ++tries_;
        frame_state_ = FrameState::pending;
        transform_ = WL_OUTPUT_TRANSFORM_NORMAL;
        frame_ = own(ext_image_copy_capture_session_v1_create_frame(session_.get()),
                     ext_image_copy_capture_frame_v1_destroy);
        ext_image_copy_capture_frame_v1_add_listener(frame_.get(), &frame_listener, this);
        ext_image_copy_capture_frame_v1_attach_buffer(frame_.get(), buffer);
        ext_image_copy_capture_frame_v1_damage_buffer(frame_.get(), 0, 0, pixels_.size.width,
                                                      pixels_.size.height);
        ext_image_copy_capture_frame_v1_capture(frame_.get());
    }

    static const ext_image_copy_capture_session_v1_listener session_listener;
    static const ext_image_copy_capture_frame_v1_listener frame_listener;

    Connection& connection_;
    Owned<ext_image_capture_source_v1> source_;
    Owned<ext_image_copy_capture_session_v1> session_;
    Owned<ext_image_copy_capture_frame_v1> frame_;
    // The constraints being told, and the last ones told whole.
    BufferOffer told_;
    BufferOffer constraints_;
    bool constraints_known_ = false;
    bool stopped_ = false;
    FrameState frame_state_ = FrameState::none;
    std::uint32_t failure_reason_ = 0;
    // No transform told is none applied.
    std::uint32_t transform_ = WL_OUTPUT_TRANSFORM_NORMAL;
    int tries_ = 0;
};

const ext_image_copy_capture_session_v1_listener ImageCopy::session_listener = {
    .buffer_size =
        [](void* data, ext_image_copy_capture_session_v1*, std::uint32_t width,
           std::uint32_t height) {
            auto& copy = *static_cast<ImageCopy*>(data);
            copy.told_.size = offered_size(width, height);
            // The program's own rows, as tight as the pixels.
            copy.told_.stride = std::int64_t(copy.told_.size.width) * 4;
        },
    .shm_format =
        [](void* data, ext_image_copy_capture_session_v1*, std::uint32_t format) {
            auto& copy = *static_cast<ImageCopy*>(data);
            copy.connection_.run_listener([&] { copy.told_.add_format(format); });
        },
    .dmabuf_device = [](void*, ext_image_copy_capture_session_v1*, wl_array*) {},
    .dmabuf_format = [](void*, ext_image_copy_capture_session_v1*, std::uint32_t, wl_array*) {},
    .done =
        [](void* data, ext_image_copy_capture_session_v1*) {
            auto& copy = *static_cast<ImageCopy*>(data);
            copy.connection_.run_listener([&] {
                copy.constraints_ = std::exchange(copy.told_, BufferOffer{});
                copy.constraints_known_ = true;
            });
        },
    .stopped =
        [](void* data, ext_image_copy_capture_session_v1*) {
            static_cast<ImageCopy*>(data)->stopped_ = true;
        },
};

const ext_image_copy_capture_frame_v1_listener ImageCopy::frame_listener = {
    .transform =
        [](void* data, ext_image_copy_capture_frame_v1*, std::uint32_t transform) {
            static_cast<ImageCopy*>(data)->transform_ = transform;
        },
    .damage = [](void*, ext_image_copy_capture_frame_v1*, std::int32_t, std::int32_t, std::int32_t,
                 std::int32_t) {},
    .presentation_time = [](void*, ext_image_copy_capture_frame_v1*, std::uint32_t, std::uint32_t,
                            std::uint32_t) {},
    .ready =
        [](void* data, ext_image_copy_capture_frame_v1*) {
            static_cast<ImageCopy*>(data)->frame_state_ = FrameState::ready;
        },
    .failed =
        [](void* data, ext_image_copy_capture_frame_v1*, std::uint32_t reason) {
            auto& copy = *static_cast<ImageCopy*>(data);
            copy.frame_state_ = FrameState::failed;
            copy.failure_reason_ = reason;
        },
};

}  // namespace

Image capture_through_image_copy(Connection& connection) {
    return capture_outputs(connection, [&connection](const Output& output) {
        return std::make_unique<ImageCopy>(connection, output);
    });
}

}  // namespace platform::wayland
