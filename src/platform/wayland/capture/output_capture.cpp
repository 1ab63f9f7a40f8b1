#include "platform/wayland/capture/output_capture.h"

#include <algorithm>

#include "platform/platform.h"

namespace platform::wayland {

OutputCapture::OutputCapture(const Output& output)
    : output_name_(output.name), area_(output.area()), mode_(output.mode) {}

OutputCapture::~OutputCapture() = default;

wl_buffer* OutputCapture::take_buffer(wl_shm* shm, const BufferOffer& offer) {
    check_offer(offer, mode_);
    memory_.reset();
    memory_ = std::make_unique<ShmPool>(shm, 1, offer.size, offer.stride, *offer.format);
    pixels_.data = memory_->buffer(0).data;
    pixels_.size = offer.size;
    pixels_.stride = memory_->stride();
    pixels_.format = *offer.format;
    return memory_->buffer(0).buffer.get();
}

Image capture_outputs(Connection& connection, const StartCapture& start) {
    const std::vector<Output*> outputs = connection.outputs();
    if (outputs.empty()) throw Failure("cannot capture the screen: the compositor has no output");

    std::vector<std::unique_ptr<OutputCapture>> copies;
    for (const Output* output : outputs) copies.push_back(start(*output));
    // An output that goes away meanwhile is left out, as if it had gone just before; the
    // compositor need not answer for it.
    const auto output_gone = [&connection](const OutputCapture& copy) {
        return !connection.has_output(copy.output_name());
    };
    const auto deadline = std::chrono::steady_clock::now() + answer_time;
    connection.roundtrip();
    // answer_time bounds the wait, with a line that says what did not come.
    const platform::Window::OwnBound answer_bound(
        answer_time, "cannot capture the screen: the compositor did not answer within " +
                         std::to_string(answer_time.count()) + " seconds");
    for (;;) {
        const OutputCapture* waiting = nullptr;
        for (auto& copy : copies) {
            if (output_gone(*copy)) continue;
            copy->advance(connection.globals().shm());
            if (!copy->finished() && !waiting) waiting = copy.get();
        }
        if (!waiting) break;
        const int left = milliseconds_until(deadline);
        if (left == 0)
            throw Failure("cannot capture the screen: the compositor did not " +
                          waiting->awaited() + " within " + std::to_string(answer_time.count()) +
                          " seconds");
        connection.wait(left);
        connection.dispatch();
    }

    const auto failed = [](const auto& copy) { return copy->failure().has_value(); };
    // A compositor may stop a copy for an output that it is removing before it says so.
    if (std::any_of(copies.begin(), copies.end(), failed)) connection.roundtrip();
    std::erase_if(copies, [&](const auto& copy) { return output_gone(*copy); });
    if (copies.empty()) throw Failure("cannot capture the screen: every output went away");
    for (const auto& copy : copies)
        if (failed(copy)) throw Failure("cannot capture the screen: " + *copy->failure());

    std::vector<OutputCopy> copied;
    for (const auto& copy : copies) copied.push_back({copy->area(), copy->mode(), copy->pixels()});
    return compose(copied, connection.layout());
}

}  // namespace platform::wayland
