#include "platform/x11/x11_platform.h"

#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>

#include "platform/x11/x11_pixels.h"
#include "platform/x11/x11_window.h"

namespace platform::x11 {

// The XImage of one capture, and the shared memory behind it when there is any. An Image of
// the capture keeps it, so that the bridge can hand the same segment back to the server
// instead of sending the pixels over the socket.
struct X11Platform::Capture final : PixelStore {
    Display* display = nullptr;
    XImage* image = nullptr;
    XShmSegmentInfo shm{};
    // True only once the server has accepted the segment; it decides both the detach below and the
    // copy path in to_displayable.
    bool attached = false;

    // Also runs on half-built captures, when capture_with_shm gives up midway, so each step tests
    // what was really acquired.
    ~Capture() override {
        if (attached) XShmDetach(display, &shm);
        if (image) {
            if (shm.shmaddr) {
                // The data is the segment, which XDestroyImage must not free.
                image->data = nullptr;
                shmdt(shm.shmaddr);
            }
            XDestroyImage(image);
        }
    }
};

X11Platform::X11Platform() {
    int major = 0, minor = 0;
    Bool pixmaps = False;
    // This only says that the server has the extension; whether it can reach our memory shows at
    // the attach, in capture_with_shm.
    shm_ = XShmQueryVersion(display(), &major, &minor, &pixmaps);
}

std::unique_ptr<platform::Window> X11Platform::create_window() {
    return std::make_unique<X11Window>(*this);
}

Size X11Platform::screen_size() const {
    const int screen = connection_.screen();
    return {DisplayWidth(display(), screen), DisplayHeight(display(), screen)};
}

bool X11Platform::knows(Colour colour) const {
    return std::ranges::any_of(pixels_, [&](const auto& known) { return known.first == colour; });
}

unsigned long X11Platform::pixel(Colour colour) {
    // Each new colour costs a round trip to the server, so answers are kept, the black or white
    // fallback included.
    for (const auto& [known, value] : pixels_)
        if (known == colour) return value;
    XColor request{};
    // X channels have 16 bits: 257 stretches 255 to exactly 65535.
    request.red = std::uint16_t(colour.red * 257);
    request.green = std::uint16_t(colour.green * 257);
    request.blue = std::uint16_t(colour.blue * 257);
    const int screen = connection_.screen();
    if (!XAllocColor(display(), DefaultColormap(display(), screen), &request))
        request.pixel =
            colour.is_light() ? WhitePixel(display(), screen) : BlackPixel(display(), screen);
    pixels_.emplace_back(colour, request.pixel);
    return request.pixel;
}

Image X11Platform::capture_screen() {
    const Size size = screen_size();
    std::shared_ptr<Capture> capture = shm_ ? capture_with_shm(size) : nullptr;
    if (!capture) capture = capture_with_get_image(size);

    XImage& image = *capture->image;
    // A converted Image owns no Capture, so the capture is freed on return and to_displayable will
    // upload the pixels.
    if (!has_image_layout(image)) return Image(size, read_pixels(image));
    return Image(size, reinterpret_cast<const std::uint32_t*>(image.data), std::move(capture));
}

// The server writes the picture straight into memory we share with it: no copy through the
// socket, which at 3840x2160 is 33 MB. Any failure here (a remote server, a refused segment)
// falls back to XGetImage.
std::shared_ptr<X11Platform::Capture> X11Platform::capture_with_shm(Size size) {
    const int screen = connection_.screen();
    auto capture = std::make_shared<Capture>();
    capture->display = display();
    // With null data this only works out the layout; the segment's size needs its bytes_per_line,
    // e.g. 15360 * 2160 for 3840x2160 at 32 bits a pixel.
    capture->image = XShmCreateImage(display(), DefaultVisual(display(), screen),
                                     unsigned(DefaultDepth(display(), screen)), ZPixmap, nullptr,
                                     &capture->shm, unsigned(size.width), unsigned(size.height));
    if (!capture->image) return nullptr;
    capture->shm.shmid = shmget(
        IPC_PRIVATE, std::size_t(capture->image->bytes_per_line) * size.height, IPC_CREAT | 0600);
    if (capture->shm.shmid < 0) return nullptr;
    void* address = shmat(capture->shm.shmid, nullptr, 0);
    // Marked for removal at once, so the segment goes away with the process however it ends.
    shmctl(capture->shm.shmid, IPC_RMID, nullptr);
    // shmat reports failure as -1, not null. Leaving before shmaddr is set keeps the destructor
    // from unmapping a bad address.
    if (address == reinterpret_cast<void*>(-1)) return nullptr;
    capture->shm.shmaddr = capture->image->data = static_cast<char*>(address);
    capture->shm.readOnly = False;

    ErrorTrap trap(display());
    capture->attached = XShmAttach(display(), &capture->shm);
    // A refusal arrives later as an X error, which check waits for. Clearing the flag stops the
    // destructor from detaching what was never attached.
    if (!trap.check().empty()) capture->attached = false;
    if (!capture->attached) return nullptr;
    const bool got = XShmGetImage(display(), root(), capture->image, 0, 0, AllPlanes);
    if (!trap.check().empty() || !got) return nullptr;
    return capture;
}

// The last resort: it throws rather than return null, so capture_screen can use the result
// unchecked.
std::shared_ptr<X11Platform::Capture> X11Platform::capture_with_get_image(Size size) {
    auto capture = std::make_shared<Capture>();
    capture->display = display();
    ErrorTrap trap(display());
    capture->image = XGetImage(display(), root(), 0, 0, unsigned(size.width), unsigned(size.height),
                               AllPlanes, ZPixmap);
    const std::string error = trap.check();
    if (!capture->image || !error.empty())
        throw Failure("cannot capture the screen: the X server refused to read it" +
                      (error.empty() ? std::string() : " (" + error + ")"));
    return capture;
}

std::unique_ptr<DisplayImage> X11Platform::to_displayable(const Image& image) {
    const int screen = connection_.screen();
    const unsigned depth = unsigned(DefaultDepth(display(), screen));
    ErrorTrap trap(display());
    auto result = std::make_unique<ServerImage>(
        OwnedPixmap(XCreatePixmap(display(), root(), unsigned(image.width()),
                                  unsigned(image.height()), depth),
                    {display()}),
        image.size());
    const Pixmap pixmap = result->pixmap();
    const OwnedGc gc(XCreateGC(display(), pixmap, 0, nullptr), {display()});

    // Null for an image with no store or another kind of store, which then takes the upload path.
    const auto* capture = dynamic_cast<const Capture*>(image.store());
    if (capture && capture->attached) {
        // No completion event is requested: the check below waits until the server has read the
        // segment.
        XShmPutImage(display(), pixmap, gc.get(), capture->image, 0, 0, 0, 0,
                     unsigned(image.width()), unsigned(image.height()), False);
    } else {
        XImage* staging =
            XCreateImage(display(), DefaultVisual(display(), screen), depth, ZPixmap, 0, nullptr,
                         unsigned(image.width()), unsigned(image.height()), 32, 0);
        if (!staging) throw Failure("cannot show the screen's picture: out of memory");
        std::vector<char> bytes;
        if (has_image_layout(*staging)) {
            // The pixels are already in the server's layout: lend them instead of copying.
            staging->data =
                reinterpret_cast<char*>(const_cast<std::uint32_t*>(image.pixels().data()));
        } else {
            // Rows may be padded to 32 bits: at 16 bits a pixel, 1365 pixels take 2732 bytes, not
            // 2730.
            bytes.resize(std::size_t(staging->bytes_per_line) * image.height());
            staging->data = bytes.data();
            write_pixels(image, *staging);
        }
        XPutImage(display(), pixmap, gc.get(), staging, 0, 0, 0, 0, unsigned(image.width()),
                  unsigned(image.height()));
        // The pixels belong to the Image or to bytes; XDestroyImage would free them.
        staging->data = nullptr;
        XDestroyImage(staging);
    }
    if (const std::string error = trap.check(); !error.empty())
        throw Failure("cannot show the screen's picture: " + error);
    return result;
}

}  // namespace platform::x11
