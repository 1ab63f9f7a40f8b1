/* A render node for KWin 6 and Hyprland on a machine without one, preloaded into the
 * compositor alone.
 *
 * Every OpenGL path of KWin 6 starts from a DRM device: its virtual backend takes the first
 * render node that libdrm's drmGetDevices2 lists, makes a GBM device on it and starts EGL on
 * that. Without one it composites with QPainter, which has no screenshot effect, so neither the
 * desktop portal nor the tests could read the screen. KWin's own CI loads the vgem kernel
 * module (GEM buffers without any hardware) and lets Mesa render with llvmpipe into them; no
 * module can be loaded here, so this library plays vgem in user space:
 *
 * - drmGetDevices2 lists one platform device whose render node is the character device named
 *   by VGEM_SHIM_NODE, which the test makes (`mknod NODE c 1 3`: libgbm refuses anything but a
 *   character device). Any fd open on that very inode is the DRM device, however it was opened
 *   or duplicated, so no open() needs watching.
 * - Buffers are memfds. Handed out as dma-bufs they behave as the kernel's do where Mesa and
 *   KWin look: mmap maps the pixels, lseek to the end gives the size, and a dma-buf sync ioctl
 *   succeeds (a memfd is always coherent).
 * - Mesa finds no hardware driver named "vgem" and renders with kms_swrast (llvmpipe on dumb
 *   buffers), whose EGL on GBM offers what KWin asks for.
 * - Hyprland's backend library, aquamarine, takes the device for its allocator from its
 *   headless backend, which has none: the backend is given the node. aquamarine then asks
 *   libdrm what the node is, which libdrm would read from sysfs, where the node has nothing;
 *   those questions are answered here. libdrm's drmGetDevice(2) stay unanswered, so Hyprland
 *   offers no linux-dmabuf and its clients share memory with it.
 *
 * Only libc is used, so that a build on an older Debian loads into a newer one's KWin. The
 * ioctl numbers and layouts below are the kernel's DRM and dma-buf ABI, written out here so
 * that building needs no libdrm headers. VGEM_SHIM_LOG=1 names every ioctl left unanswered. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/ioctl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#define EXPORTED __attribute__((visibility("default")))

/* ---- The kernel's ABI, as the x86-64 kernel lays it out ---- */

struct drm_version_abi {
    int major, minor, patchlevel;
    size_t name_len;
    char* name;
    size_t date_len;
    char* date;
    size_t desc_len;
    char* desc;
};
struct drm_gem_close_abi {
    uint32_t handle, pad;
};
struct drm_get_cap_abi {
    uint64_t capability, value;
};
struct drm_prime_handle_abi {
    uint32_t handle, flags;
    int32_t fd;
};
struct drm_create_dumb_abi {
    uint32_t height, width, bpp, flags;
    uint32_t handle, pitch;
    uint64_t size;
};
struct drm_map_dumb_abi {
    uint32_t handle, pad;
    uint64_t offset;
};
struct drm_destroy_dumb_abi {
    uint32_t handle;
};

#define DRM_TYPE 'd'
#define DRM_VERSION_NR 0x00
#define DRM_GEM_CLOSE_NR 0x09
#define DRM_GET_CAP_NR 0x0c
#define DRM_SET_CLIENT_CAP_NR 0x0d
#define DRM_PRIME_HANDLE_TO_FD_NR 0x2d
#define DRM_PRIME_FD_TO_HANDLE_NR 0x2e
#define DRM_CREATE_DUMB_NR 0xb2
#define DRM_MAP_DUMB_NR 0xb3
#define DRM_DESTROY_DUMB_NR 0xb4

#define DMA_BUF_TYPE 'b'
#define DMA_BUF_SYNC_NR 0

enum {
    CAP_DUMB_BUFFER = 0x1,
    CAP_DUMB_PREFERRED_DEPTH = 0x3,
    CAP_DUMB_PREFER_SHADOW = 0x4,
    CAP_PRIME = 0x5,
    CAP_TIMESTAMP_MONOTONIC = 0x6,
    CAP_SYNCOBJ = 0x13,
    CAP_SYNCOBJ_TIMELINE = 0x14
};
enum { PRIME_IMPORT = 0x1, PRIME_EXPORT = 0x2 };

/* libdrm's drmDevice, for a platform device. libdrm's drmFreeDevice frees the device pointer,
 * so everything it points to lives in the same allocation, but for the platform device's list
 * of compatible names, which it frees apart, name by name. */
enum { NODE_PRIMARY, NODE_CONTROL, NODE_RENDER, NODE_COUNT };
enum { BUS_PLATFORM = 2 };
struct drm_device_abi {
    char** nodes;
    int available_nodes;
    int bustype;
    void* businfo;
    void* deviceinfo;
};
struct listed_device {
    struct drm_device_abi device;
    char* nodes[NODE_COUNT];
    struct {
        char fullname[512];
    } bus;
    struct {
        char** compatible;
    } info;
    char render_node[PATH_MAX];
};

/* ---- Buffers ---- */

struct buffer {
    uint32_t handle;     /* 0: a free slot */
    unsigned references; /* imports and the creation, each closed once */
    int fd;              /* the memfd, ours */
    dev_t dev;
    ino_t ino;
};

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static struct buffer* buffers;
static size_t buffer_slots;
static uint32_t last_handle;

/* The map offset of a buffer is only a key for mmap: far apart, page-aligned, never reused. */
static uint64_t map_offset(uint32_t handle) { return (uint64_t)handle << 32; }

static struct buffer* buffer_with_handle(uint32_t handle) {
    for (size_t i = 0; i < buffer_slots; ++i)
        if (buffers[i].handle == handle && handle != 0) return &buffers[i];
    return NULL;
}

static struct buffer* new_buffer(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return NULL;
    struct buffer* slot = NULL;
    for (size_t i = 0; !slot && i < buffer_slots; ++i)
        if (buffers[i].handle == 0) slot = &buffers[i];
    if (!slot) {
        size_t slots = buffer_slots ? buffer_slots * 2 : 16;
        struct buffer* grown = realloc(buffers, slots * sizeof *grown);
        if (!grown) return NULL;
        memset(grown + buffer_slots, 0, (slots - buffer_slots) * sizeof *grown);
        slot = grown + buffer_slots;
        buffers = grown;
        buffer_slots = slots;
    }
    slot->handle = ++last_handle;
    slot->references = 1;
    slot->fd = fd;
    slot->dev = st.st_dev;
    slot->ino = st.st_ino;
    return slot;
}

static void release(struct buffer* buffer) {
    close(buffer->fd);
    buffer->handle = 0;
}

/* ---- The real functions ---- */

typedef int ioctl_function(int, unsigned long, void*);
typedef void* mmap_function(void*, size_t, int, int, int, off_t);

static ioctl_function* real_ioctl(void) {
    static ioctl_function* real;
    if (!real) *(void**)&real = dlsym(RTLD_NEXT, "ioctl");
    return real;
}

static mmap_function* real_mmap(void) {
    static mmap_function* real;
    if (!real) *(void**)&real = dlsym(RTLD_NEXT, "mmap");
    return real;
}

static const char* node_path(void) { return getenv("VGEM_SHIM_NODE"); }

static int is_node(int fd) {
    static struct stat node;
    static int node_known;
    if (!node_known) {
        const char* path = node_path();
        if (!path || stat(path, &node) != 0) return 0;
        node_known = 1;
    }
    struct stat st;
    return fd >= 0 && fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_dev == node.st_dev &&
           st.st_ino == node.st_ino;
}

static int is_memfd(int fd) {
    char link[64], target[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t length = readlink(link, target, sizeof target - 1);
    if (length < 0) return 0;
    target[length] = '\0';
    return strncmp(target, "/memfd:", 7) == 0;
}

static int fail(int error) {
    errno = error;
    return -1;
}

static void copy_out(const char* text, size_t* length, char* buffer) {
    size_t whole = strlen(text);
    if (buffer && *length) memcpy(buffer, text, whole < *length ? whole : *length);
    *length = whole;
}

/* ---- The device ---- */

static int get_cap(struct drm_get_cap_abi* cap) {
    switch (cap->capability) {
    case CAP_DUMB_BUFFER:
        cap->value = 1;
        return 0;
    case CAP_DUMB_PREFERRED_DEPTH:
        cap->value = 24;
        return 0;
    case CAP_DUMB_PREFER_SHADOW:
        cap->value = 0;
        return 0;
    case CAP_PRIME:
        cap->value = PRIME_IMPORT | PRIME_EXPORT;
        return 0;
    case CAP_TIMESTAMP_MONOTONIC:
        cap->value = 1;
        return 0;
    /* Without sync objects KWin and Mesa fall back to implicit sync, which memfds need not do. */
    case CAP_SYNCOBJ:
    case CAP_SYNCOBJ_TIMELINE:
        cap->value = 0;
        return 0;
    default:
        return fail(EINVAL);
    }
}

static int create_dumb(struct drm_create_dumb_abi* create) {
    if (create->width == 0 || create->height == 0 || create->bpp == 0) return fail(EINVAL);
    const uint64_t pitch = ((uint64_t)create->width * ((create->bpp + 7) / 8) + 63) & ~63ull;
    const uint64_t page = (uint64_t)sysconf(_SC_PAGESIZE);
    const uint64_t size = (pitch * create->height + page - 1) / page * page;
    int fd = memfd_create("vgem-buffer", MFD_CLOEXEC);
    if (fd < 0) return -1;
    if (ftruncate(fd, (off_t)size) != 0) {
        int error = errno;
        close(fd);
        return fail(error);
    }
    struct buffer* buffer = new_buffer(fd);
    if (!buffer) {
        close(fd);
        return fail(ENOMEM);
    }
    create->handle = buffer->handle;
    create->pitch = (uint32_t)pitch;
    create->size = size;
    return 0;
}

static int handle_to_fd(struct drm_prime_handle_abi* prime) {
    struct buffer* buffer = buffer_with_handle(prime->handle);
    if (!buffer) return fail(ENOENT);
    int fd = fcntl(buffer->fd, (prime->flags & O_CLOEXEC) ? F_DUPFD_CLOEXEC : F_DUPFD, 0);
    if (fd < 0) return -1;
    prime->fd = fd;
    return 0;
}

/* The same buffer has the same handle, as GEM gives it, and is held once more: two GBM devices
 * in one process (Hyprland's) import it each, and each closes it. Any other fd becomes a new
 * buffer. */
static int fd_to_handle(struct drm_prime_handle_abi* prime) {
    struct stat st;
    if (fstat(prime->fd, &st) != 0) return -1;
    for (size_t i = 0; i < buffer_slots; ++i)
        if (buffers[i].handle && buffers[i].dev == st.st_dev && buffers[i].ino == st.st_ino) {
            prime->handle = buffers[i].handle;
            ++buffers[i].references;
            return 0;
        }
    int fd = fcntl(prime->fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return -1;
    struct buffer* buffer = new_buffer(fd);
    if (!buffer) {
        close(fd);
        return fail(ENOMEM);
    }
    prime->handle = buffer->handle;
    return 0;
}

static int close_handle(uint32_t handle) {
    struct buffer* buffer = buffer_with_handle(handle);
    if (!buffer) return fail(EINVAL);
    if (--buffer->references == 0) release(buffer);
    return 0;
}

static int drm_ioctl(unsigned long request, void* argument) {
    switch (_IOC_NR(request)) {
    case DRM_VERSION_NR: {
        struct drm_version_abi* version = argument;
        version->major = 1;
        version->minor = 0;
        version->patchlevel = 0;
        copy_out("vgem", &version->name_len, version->name);
        copy_out("20120112", &version->date_len, version->date);
        copy_out("Virtual GEM provider", &version->desc_len, version->desc);
        return 0;
    }
    case DRM_GET_CAP_NR:
        return get_cap(argument);
    case DRM_CREATE_DUMB_NR:
        return create_dumb(argument);
    case DRM_MAP_DUMB_NR: {
        struct drm_map_dumb_abi* map = argument;
        if (!buffer_with_handle(map->handle)) return fail(ENOENT);
        map->offset = map_offset(map->handle);
        return 0;
    }
    case DRM_DESTROY_DUMB_NR:
        return close_handle(((struct drm_destroy_dumb_abi*)argument)->handle);
    case DRM_GEM_CLOSE_NR:
        return close_handle(((struct drm_gem_close_abi*)argument)->handle);
    case DRM_PRIME_HANDLE_TO_FD_NR:
        return handle_to_fd(argument);
    case DRM_PRIME_FD_TO_HANDLE_NR:
        return fd_to_handle(argument);
    default:
        if (getenv("VGEM_SHIM_LOG"))
            fprintf(stderr, "vgem shim: DRM ioctl 0x%02x left unanswered\n",
                    (unsigned)_IOC_NR(request));
        return fail(EINVAL);
    }
}

/* ---- What is preloaded ---- */

EXPORTED int ioctl(int fd, unsigned long request, ...) {
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    if (_IOC_TYPE(request) == DRM_TYPE && is_node(fd)) {
        pthread_mutex_lock(&lock);
        int result = drm_ioctl(request, argument);
        int error = errno;
        pthread_mutex_unlock(&lock);
        errno = error;
        return result;
    }
    if (_IOC_TYPE(request) == DMA_BUF_TYPE && _IOC_NR(request) == DMA_BUF_SYNC_NR && is_memfd(fd))
        return 0;
    return real_ioctl()(fd, request, argument);
}

/* A dumb buffer is mapped through the device, at the offset that MAP_DUMB gave. */
EXPORTED void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
    if (fd >= 0 && is_node(fd)) {
        pthread_mutex_lock(&lock);
        struct buffer* buffer = buffer_with_handle((uint32_t)((uint64_t)offset >> 32));
        int memfd = buffer ? buffer->fd : -1;
        void* mapped =
            memfd < 0 ? MAP_FAILED : real_mmap()(address, length, protection, flags, memfd, 0);
        int error = memfd < 0 ? EINVAL : errno;
        pthread_mutex_unlock(&lock);
        errno = error;
        return mapped;
    }
    return real_mmap()(address, length, protection, flags, fd, offset);
}

EXPORTED void* mmap64(void* address, size_t length, int protection, int flags, int fd,
                      off_t offset) {
    return mmap(address, length, protection, flags, fd, offset);
}

EXPORTED int drmGetDevices2(uint32_t flags, struct drm_device_abi* devices[], int max_devices) {
    (void)flags;
    const char* path = node_path();
    if (!path) return 0;
    if (!devices || max_devices < 1) return 1;
    struct listed_device* listed = calloc(1, sizeof *listed);
    char** compatible = calloc(2, sizeof *compatible);
    char* name = strdup("vgem");
    if (!listed || !compatible || !name) {
        free(listed);
        free(compatible);
        free(name);
        return -ENOMEM;
    }
    snprintf(listed->render_node, sizeof listed->render_node, "%s", path);
    snprintf(listed->bus.fullname, sizeof listed->bus.fullname, "/vgem");
    listed->nodes[NODE_RENDER] = listed->render_node;
    compatible[0] = name;
    listed->info.compatible = compatible;
    listed->device.nodes = listed->nodes;
    listed->device.available_nodes = 1 << NODE_RENDER;
    listed->device.bustype = BUS_PLATFORM;
    listed->device.businfo = &listed->bus;
    listed->device.deviceinfo = &listed->info;
    devices[0] = &listed->device;
    return 1;
}

EXPORTED int drmGetDevices(struct drm_device_abi* devices[], int max_devices) {
    return drmGetDevices2(0, devices, max_devices);
}

/* ---- Hyprland's aquamarine ---- */

/* The node, open once, for the headless backend to hand out as both its device and its render
 * node: aquamarine makes its GBM allocator on it. */
static int node_fd(void) {
    static int fd = -1;
    pthread_mutex_lock(&lock);
    if (fd < 0 && node_path()) fd = open(node_path(), O_RDWR | O_CLOEXEC);
    pthread_mutex_unlock(&lock);
    return fd;
}

/* Aquamarine::CHeadlessBackend::drmFD() and drmRenderNodeFD(), members that take nothing but
 * the object and return an int; they replace the library's own, which return -1. */
EXPORTED int headless_drm_fd(void* backend) __asm__("_ZN10Aquamarine16CHeadlessBackend5drmFDEv");
EXPORTED int headless_drm_fd(void* backend) {
    (void)backend;
    return node_fd();
}
EXPORTED int headless_render_node_fd(void* backend) __asm__(
    "_ZN10Aquamarine16CHeadlessBackend15drmRenderNodeFDEv");
EXPORTED int headless_render_node_fd(void* backend) {
    (void)backend;
    return node_fd();
}

/* libdrm's questions about an fd that it answers from sysfs; for any fd but the node's, libdrm
 * answers them itself. */
typedef int fd_question(int);
typedef char* fd_name(int);

static fd_question* real_question(const char* name) {
    fd_question* real;
    *(void**)&real = dlsym(RTLD_NEXT, name);
    return real;
}

static fd_name* real_name(const char* name) {
    fd_name* real;
    *(void**)&real = dlsym(RTLD_NEXT, name);
    return real;
}

enum { NODE_TYPE_RENDER = 2 };

EXPORTED int drmGetNodeTypeFromFd(int fd) {
    if (is_node(fd)) return NODE_TYPE_RENDER;
    fd_question* real = real_question("drmGetNodeTypeFromFd");
    return real ? real(fd) : fail(ENOSYS);
}

EXPORTED int drmIsMaster(int fd) {
    if (is_node(fd)) return 0;
    fd_question* real = real_question("drmIsMaster");
    return real ? real(fd) : 0;
}

/* The node is its own device, render node and primary node alike. */
static char* name_of(int fd, const char* function) {
    if (is_node(fd)) return strdup(node_path());
    fd_name* real = real_name(function);
    return real ? real(fd) : NULL;
}

EXPORTED char* drmGetDeviceNameFromFd2(int fd) { return name_of(fd, "drmGetDeviceNameFromFd2"); }
EXPORTED char* drmGetRenderDeviceNameFromFd(int fd) {
    return name_of(fd, "drmGetRenderDeviceNameFromFd");
}
EXPORTED char* drmGetPrimaryDeviceNameFromFd(int fd) {
    return name_of(fd, "drmGetPrimaryDeviceNameFromFd");
}
