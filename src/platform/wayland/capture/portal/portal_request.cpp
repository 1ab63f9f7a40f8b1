#include "platform/wayland/capture/portal/portal_request.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "platform/failure.h"
#include "platform/wayland/capture/portal/portal_answer.h"
#include "platform/wayland/capture/portal/portal_bus.h"
#include "platform/wayland/capture/portal/portal_messages.h"
#include "platform/wayland/capture/portal/portal_permission.h"

namespace platform::wayland {

namespace {

constexpr char portal_service[] = "org.freedesktop.portal.Desktop";
constexpr char portal_object[] = "/org/freedesktop/portal/desktop";
constexpr char screenshot_interface[] = "org.freedesktop.portal.Screenshot";
constexpr char request_interface[] = "org.freedesktop.portal.Request";

// Of the exchange's time, what the questions about the desktop may take before the call: the
// permission store and the backends answer within milliseconds, and a silent one must not eat
// the time of the answer.
constexpr std::chrono::seconds question_time(2);

// What the portal said in its Response signal.
struct Response {
    bool arrived = false;
    int malformed = 0;  // a negative errno when the signal could not be read
    std::uint32_t code = 0;
    std::string uri;
    std::exception_ptr failure;  // thrown once sd-bus has returned
};

int read_results(sd_bus_message* message, Response& response) {
    return read_response(message, response.code, response.uri);
}

int on_response(sd_bus_message* message, void* data, sd_bus_error*) noexcept {
    auto& response = *static_cast<Response*>(data);
    if (response.arrived) return 0;
    response.arrived = true;
    run_keeping_failure(response.failure,
                        [&] { response.malformed = std::min(read_results(message, response), 0); });
    return 0;
}

[[noreturn]] void bus_silent() {
    throw Failure("cannot talk to the D-Bus session bus (no answer within " +
                  std::to_string(portal_answer_timeout.count()) + " seconds)");
}

// sd-bus connects without waiting; authenticating and saying Hello are waited for here, within
// the exchange's bound, where sd-bus's first call would wait up to 90 s.
Bus session_bus(const BusDeadline& deadline) {
    sd_bus* opened = nullptr;
    int r = sd_bus_open_user(&opened);
    if (r == -ENOMEDIUM)
        throw Failure(
            "no D-Bus session bus (neither DBUS_SESSION_BUS_ADDRESS nor XDG_RUNTIME_DIR "
            "is set)");
    if (r < 0) throw Failure("no D-Bus session bus (" + reason(r) + ")");
    Bus bus = own(opened);
    while ((r = sd_bus_is_ready(bus.get())) == 0) {
        if (deadline.passed()) bus_silent();
        r = sd_bus_process(bus.get(), nullptr);
        if (r == 0) r = sd_bus_wait(bus.get(), deadline.microseconds_left());
        if (r == -EINTR) r = 0;
        if (r < 0) break;
    }
    if (r < 0) throw Failure("cannot talk to the D-Bus session bus (" + reason(r) + ")");
    return bus;
}

// The portal answers on an object whose path it derives from our connection's name and the
// token we pass, so the subscription can be made before the call and no answer can slip by.
std::string request_path(sd_bus* bus, const std::string& token) {
    const char* unique_name = nullptr;
    const int r = sd_bus_get_unique_name(bus, &unique_name);
    if (r < 0) throw Failure("cannot talk to the D-Bus session bus (" + reason(r) + ")");
    std::string sender(unique_name + (unique_name[0] == ':'));
    for (char& c : sender)
        if (c == '.') c = '_';
    return std::string(portal_object) + "/request/" + sender + "/" + token;
}

// Adding the match is a call to the bus like any other.
Slot subscribe(sd_bus* bus, const char* path, Response& response, const BusDeadline& deadline) {
    sd_bus_slot* slot = nullptr;
    deadline.limit_next_call(bus);
    const int r = sd_bus_match_signal(bus, &slot, portal_service, path, request_interface,
                                      "Response", on_response, &response);
    if (r < 0) throw Failure("cannot listen for the desktop portal's answer (" + reason(r) + ")");
    return own(slot);
}

std::string handle_token() {
    static unsigned calls = 0;
    return "meltdown_prank_" + std::to_string(getpid()) + "_" + std::to_string(++calls);
}

[[noreturn]] void bus_lost(const std::string& why) {
    throw Failure("lost the session bus while waiting for the desktop portal (" + why + ")");
}

// sd-bus answers a call itself when the bus goes while it is out, as if the portal had.
[[noreturn]] void portal_call_failed(const BusError& error, int r, const char* refused) {
    if (error.is(SD_BUS_ERROR_DISCONNECTED)) bus_lost(error.text());
    if (error.is(SD_BUS_ERROR_SERVICE_UNKNOWN) || error.is(SD_BUS_ERROR_NAME_HAS_NO_OWNER) ||
        error.is_under("org.freedesktop.DBus.Error.Spawn."))
        throw Failure("no desktop portal on the session bus (" + error.text() + ")");
    // GDBus answers InvalidArgs to a property of an interface that the object lacks.
    if (error.is(SD_BUS_ERROR_UNKNOWN_INTERFACE) || error.is(SD_BUS_ERROR_UNKNOWN_METHOD) ||
        error.is(SD_BUS_ERROR_UNKNOWN_OBJECT) || error.is(SD_BUS_ERROR_UNKNOWN_PROPERTY) ||
        error.is(SD_BUS_ERROR_INVALID_ARGS))
        throw Failure("the desktop portal offers no Screenshot interface (" + error.text() + ")");
    throw Failure(std::string(refused) + " (" + (error.error.name ? error.text() : reason(r)) +
                  ")");
}

// The portal is started on demand, and brings up its backends as it starts: once it has
// answered, the backends that may ask are on the bus.
void wake_portal(sd_bus* bus, const BusDeadline& deadline) {
    deadline.limit_next_call(bus);
    BusError error;
    std::uint32_t version = 0;
    const int r =
        sd_bus_get_property_trivial(bus, portal_service, portal_object, screenshot_interface,
                                    "version", &error.error, 'u', &version);
    if (r < 0) portal_call_failed(error, r, "the desktop portal did not tell its version");
}

Message call_screenshot(sd_bus* bus, const std::string& token, const BusDeadline& deadline) {
    deadline.limit_next_call(bus);
    BusError error;
    sd_bus_message* reply = nullptr;
    const int r = sd_bus_call_method(bus, portal_service, portal_object, screenshot_interface,
                                     "Screenshot", &error.error, &reply, "sa{sv}", "", 2,
                                     "handle_token", "s", token.c_str(), "interactive", "b", 0);
    if (r < 0) portal_call_failed(error, r, "the desktop portal refused the Screenshot call");
    return own(reply);
}

// Whether the answer came by `deadline`.
bool wait_for(sd_bus* bus, const Response& response, const char* handle,
              const BusDeadline& deadline) {
    while (!response.arrived) {
        int r = sd_bus_process(bus, nullptr);
        if (r == 0) {
            if (deadline.passed()) {
                // The portal may drop the request; no question is up, as none was to be put.
                // No reply is awaited: a stuck portal would not send one.
                sd_bus_call_method_async(bus, nullptr, portal_service, handle, request_interface,
                                         "Close", nullptr, nullptr, "");
                return false;
            }
            r = sd_bus_wait(bus, deadline.microseconds_left());
            if (r == -EINTR) r = 0;
        }
        if (r < 0) bus_lost(reason(r));
    }
    if (response.failure) std::rethrow_exception(response.failure);
    return true;
}

PortalOutcome outcome_of(const Response& response, bool answered) {
    if (response.malformed < 0)
        throw Failure("the desktop portal's answer is malformed (" + reason(response.malformed) +
                      ")");
    PortalOutcome outcome;
    if (answered) outcome.response = response.code;
    outcome.uri = response.uri;
    return outcome;
}

}  // namespace

// One bound for the whole exchange: the connection, the questions about the desktop, the call
// and the answer.
std::string request_portal_screenshot() {
    const BusDeadline deadline(std::chrono::steady_clock::now() + portal_answer_timeout);
    const BusDeadline answer_deadline = deadline.keeping(question_time);
    const Bus bus = session_bus(deadline);
    wake_portal(bus.get(), answer_deadline);
    expect_no_question(screenshot_permission(bus.get(), answer_deadline.at_most(question_time)));

    const std::string token = handle_token();
    const std::string expected = request_path(bus.get(), token);
    Response response;
    const Slot expected_slot = subscribe(bus.get(), expected.c_str(), response, answer_deadline);
    const Message reply = call_screenshot(bus.get(), token, answer_deadline);
    const char* handle = nullptr;
    const int r = sd_bus_message_read(reply.get(), "o", &handle);
    if (r < 0) throw Failure("the desktop portal's reply is malformed (" + reason(r) + ")");
    // Portals older than the handle_token option answer elsewhere; listen there too.
    const Slot other_slot =
        expected == handle ? Slot() : subscribe(bus.get(), handle, response, answer_deadline);
    const bool answered = wait_for(bus.get(), response, handle, answer_deadline);
    return picture_uri(outcome_of(response, answered));
}

}  // namespace platform::wayland
