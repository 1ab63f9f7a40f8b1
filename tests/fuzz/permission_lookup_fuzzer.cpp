// The permission store's Lookup reply, `a{sas} v`, as any peer on the session bus may send it
// in the store's name.
// Input: a byte that chooses the application asked about, then as received_message takes it.
#include <cstdint>
#include <string_view>

#include "bus_message.h"
#include "fuzz_input.h"
#include "platform/wayland/capture/portal/portal_messages.h"

using platform::wayland::StoredAnswer;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    // Outside a sandbox the application is "", inside one its id.
    const std::string_view apps[] = {"", "meltdown-prank", "org.example.Other"};
    const std::string_view app = apps[input.take<std::uint8_t>() % 3];
    const platform::wayland::Message reply = received_message(input.rest());
    if (!reply) return 0;
    // An answer comes only from a reply of that shape.
    if (platform::wayland::answer_for(reply.get(), app) != StoredAnswer::none)
        require(
            std::string_view(sd_bus_message_get_signature(reply.get(), 1)).starts_with("a{sas}"));
    return 0;
}
