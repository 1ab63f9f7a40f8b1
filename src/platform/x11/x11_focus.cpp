#include "platform/x11/x11_focus.h"

#include "platform/x11/x11_connection.h"

namespace platform::x11 {

namespace {

bool viewable(Display* display, ::Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) &&
           attributes.map_state == IsViewable;
}

}  // namespace

// The ancestors are read now: once the window is destroyed, X no longer tells its parent.
FocusBefore::FocusBefore(Display* display) : known_(true) {
    XGetInputFocus(display, &focus_.window, &focus_.revert_to);
    if (focus_.window == None || focus_.window == PointerRoot) return;
    ::Window window = focus_.window;
    for (;;) {
        ::Window root = None, parent = None, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count)) return;
        if (children) XFree(children);
        if (parent == None) return;
        ancestors_.push_back(parent);
        window = parent;
    }
}

// Under a grab of the server, so that nothing is unmapped between the question and the focus;
// in a trap, since the window may be gone, and asking about it is an error then.
void FocusBefore::give_back(Display* display) const {
    if (!known_) return;
    const ErrorTrap trap(display);
    XGrabServer(display);
    const Focus focus = destination(display);
    XSetInputFocus(display, focus.window, focus.revert_to, CurrentTime);
    XUngrabServer(display);
}

// X's own rule for a focused window that becomes unviewable; after a revert to the parent, the
// revert-to is None.
FocusBefore::Focus FocusBefore::destination(Display* display) const {
    if (focus_.window == None || focus_.window == PointerRoot || viewable(display, focus_.window))
        return focus_;
    if (focus_.revert_to == RevertToPointerRoot) return {PointerRoot, RevertToPointerRoot};
    if (focus_.revert_to == RevertToNone) return {None, RevertToNone};
    for (const ::Window ancestor : ancestors_)
        if (viewable(display, ancestor)) return {ancestor, RevertToNone};
    return {DefaultRootWindow(display), RevertToNone};
}

}  // namespace platform::x11
