#pragma once

#include <systemd/sd-bus.h>

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/wayland/capture/portal/portal_bus.h"

// A message as sd-bus reads it off a connection, as it reads the portal's and the permission
// store's: its signature and body are whatever a peer on the bus sent, in a header made here.
// Empty when sd-bus drops it as malformed.
platform::wayland::Message received_message(bool big_endian, std::string_view signature,
                                            std::span<const std::uint8_t> body);

// The fuzz targets' input for one: a byte whose lowest bit chooses big-endian, a byte that
// is the signature's length, the signature, then the body.
platform::wayland::Message received_message(std::span<const std::uint8_t> input);
