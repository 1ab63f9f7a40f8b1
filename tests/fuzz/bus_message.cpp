/*
 * Builds raw D-Bus signal messages byte by byte and has sd-bus parse them, so that arbitrary
 * signatures and bodies go through its real reading path. The first call sets up one socket pair
 * with an sd-bus object on each end, and later calls reuse it. Each call serializes a header,
 * appends the body untouched, writes the whole to the far end's descriptor and processes the
 * client until a message comes out or nothing is left to read. The shared connection and serial
 * have no lock, so calls must not overlap.
 */
#include "bus_message.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using platform::wayland::Message;
using platform::wayland::own;

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "bus_message: %s\n", what);
    std::abort();
}

// A client connection whose far end this program writes itself: sd-bus's own server end
// authenticates it, and is then left alone.
class Connection {
public:
    Connection() {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) broken("socketpair");
        client_ = make(ends[0], false);
        server_ = make(ends[1], true);
        far_end_ = ends[1];
        // Both ends live in this one thread, so they are processed in turn: each handshake step of
        // one waits for bytes from the other, and driving only the client would never finish.
        while (sd_bus_is_ready(client_) <= 0)
            if (sd_bus_process(client_, nullptr) < 0 || sd_bus_process(server_, nullptr) < 0)
                broken("the connection did not authenticate");
    }

    sd_bus* client() const { return client_; }
    int far_end() const { return far_end_; }

private:
    static sd_bus* make(int fd, bool server) {
        sd_bus* bus = nullptr;
        sd_id128_t id{};
        id.bytes[0] = 1;
        if (sd_bus_new(&bus) < 0 || sd_bus_set_fd(bus, fd, fd) < 0 ||
            sd_bus_negotiate_fds(bus, 0) < 0 || (server && sd_bus_set_server(bus, 1, id) < 0) ||
            sd_bus_start(bus) < 0)
            broken("cannot make a connection");
        return bus;
    }

    sd_bus* client_ = nullptr;
    sd_bus* server_ = nullptr;
    int far_end_ = -1;
};

class Writer {
public:
    explicit Writer(bool big_endian) : big_endian_(big_endian) {}
    std::vector<std::uint8_t> bytes;

    // Pads relative to the start of `bytes`, which matches D-Bus alignment only while the message
    // begins at index 0.
    void align(std::size_t to) {
        while (bytes.size() % to) bytes.push_back(0);
    }
    void u8(std::uint8_t value) { bytes.push_back(value); }
    void u32(std::uint32_t value) {
        align(4);
        // Byte order follows the flag, not the host: 0x01020304 goes out as 01 02 03 04 when
        // big-endian and as 04 03 02 01 otherwise.
        for (int i = 0; i < 4; ++i)
            bytes.push_back(std::uint8_t(value >> (big_endian_ ? 24 - 8 * i : 8 * i)));
    }
    void string(std::string_view text) {
        u32(std::uint32_t(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
    }
    // Unlike a string, a signature has a one-byte length and needs no alignment, so the text must
    // not exceed 255 bytes.
    void signature(std::string_view text) {
        u8(std::uint8_t(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
    }
    // One of the header's fields: a struct of its code and a variant.
    void field(std::uint8_t code, char type, std::string_view value) {
        align(8);
        u8(code);
        signature(std::string_view(&type, 1));
        if (type == 'g')
            signature(value);
        else
            string(value);
    }

private:
    bool big_endian_;
};

void write_all(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        // sd-bus makes its descriptors non-blocking, so a full socket buffer shows up here as
        // EAGAIN.
        if (written < 0 && errno == EAGAIN) {
            pollfd ready{fd, POLLOUT, 0};
            poll(&ready, 1, -1);
            continue;
        }
        if (written <= 0) broken("cannot write the message");
        bytes = bytes.subspan(std::size_t(written));
    }
}

}  // namespace

Message received_message(bool big_endian, std::string_view signature,
                         std::span<const std::uint8_t> body) {
    static Connection connection;
    static std::uint32_t serial = 0;
    Writer header(big_endian);
    header.u8(big_endian ? 'B' : 'l');
    header.u8(SD_BUS_MESSAGE_SIGNAL);
    header.u8(0);
    header.u8(1);
    header.u32(std::uint32_t(body.size()));
    // Incremented before use, because D-Bus does not allow a serial of 0.
    header.u32(++serial);
    header.u32(0);  // the fields' length, once they are written
    const std::size_t fields_start = header.bytes.size();  // 16, aligned to 8
    header.field(1, 'o', "/org/freedesktop/portal/desktop/request/1_1/t");
    header.field(2, 's', "org.freedesktop.portal.Request");
    header.field(3, 's', "Response");
    if (!signature.empty()) header.field(8, 'g', signature);
    // Taken before the padding to 8, which the length must not count. Without a signature the
    // header ends at byte 129, giving 129 - 16 = 113, and the body starts at 136.
    const std::uint32_t fields = std::uint32_t(header.bytes.size() - fields_start);
    Writer length(big_endian);
    length.u32(fields);
    std::copy(length.bytes.begin(), length.bytes.end(), header.bytes.begin() + 12);
    header.align(8);
    header.bytes.insert(header.bytes.end(), body.begin(), body.end());
    write_all(connection.far_end(), header.bytes);

    for (;;) {
        sd_bus_message* message = nullptr;
        const int r = sd_bus_process(connection.client(), &message);
        if (r < 0) broken("the connection failed");
        if (message) return own(message);
        // A positive result without a message means sd-bus made progress, so the loop goes on; 0
        // means it has nothing more to do.
        if (r == 0) return Message();
    }
}

Message received_message(std::span<const std::uint8_t> input) {
    if (input.size() < 2) return Message();
    const bool big_endian = input[0] & 1;
    // The stated length is cut to what is there: with 5 input bytes and a length byte of 9, the
    // signature gets 3 bytes and the body is empty.
    const std::size_t length = std::min<std::size_t>(input[1], input.size() - 2);
    const std::string_view signature(reinterpret_cast<const char*>(input.data() + 2), length);
    return received_message(big_endian, signature, input.subspan(2 + length));
}
