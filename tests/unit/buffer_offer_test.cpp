#include <gtest/gtest.h>
#include <wayland-client-protocol.h>

#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/wayland/capture/buffer_offer.h"

using platform::wayland::BufferOffer;
using platform::wayland::check_offer;

namespace {

// The line for an offer of no readable format, after the formats offered in `offered`.
std::string line_for(const std::vector<std::uint32_t>& offered, BufferOffer& offer) {
    offer.size = {64, 48};
    offer.stride = 64 * 4;
    for (const std::uint32_t format : offered) offer.add_format(format);
    try {
        check_offer(offer, offer.size);
    } catch (const platform::Failure& failure) {
        return failure.what();
    }
    return "no failure";
}

// A compositor may offer the same formats again and again, or ever new ones: the line names
// each once, and no more of them than a line can hold, and the offer keeps no more of them.
TEST(BufferOffer, NamesEachUnreadableFormatOnceAndOnlyAFew) {
    BufferOffer repeated;
    EXPECT_EQ(line_for({WL_SHM_FORMAT_RGB565, WL_SHM_FORMAT_RGB565, WL_SHM_FORMAT_BGR565,
                        WL_SHM_FORMAT_RGB565},
                       repeated),
              "cannot capture the screen: the compositor offers the pixels only in formats "
              "0x36314752, 0x36314742");

    // Far above the formats' numbers, none of them readable.
    std::vector<std::uint32_t> endless;
    for (std::uint32_t format = 0x10000; format < 0x10000 + 100'000; ++format)
        endless.push_back(format);
    BufferOffer many;
    EXPECT_EQ(line_for(endless, many),
              "cannot capture the screen: the compositor offers the pixels only in formats "
              "0x00010000, 0x00010001, 0x00010002, 0x00010003, 0x00010004, 0x00010005, "
              "0x00010006, 0x00010007 and others");
    EXPECT_LE(many.unreadable.size(), 8u);
}

}  // namespace
