// The desktop portal's Response signal, `u a{sv}` with the picture's "uri", as any peer on the
// session bus may send it on the request's path.
// Input: as received_message takes it.
#include <cstdint>
#include <string>
#include <string_view>

#include "bus_message.h"
#include "fuzz_input.h"
#include "platform/wayland/capture/portal/portal_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const platform::wayland::Message message = received_message({data, size});
    if (!message) return 0;
    std::uint32_t code = 0;
    std::string uri;
    // Only a signal of that shape reads whole.
    if (platform::wayland::read_response(message.get(), code, uri) >= 0)
        require(
            std::string_view(sd_bus_message_get_signature(message.get(), 1)).starts_with("ua{sv}"));
    return 0;
}
