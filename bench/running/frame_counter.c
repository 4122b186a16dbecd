/* Counts what a program puts on its X windows, for bench/running/measure:
 * preloaded into the program, it passes every XPutImage call on to Xlib and
 * adds one frame and the rectangle's pixels to two counters in the file named
 * by LARKSPUR_FRAME_COUNTER (mapped shared, so the script reads them while
 * the program runs, and the program makes no extra system call per frame).
 *   cc -shared -fPIC -O2 -o frame_counter.so frame_counter.c -ldl
 */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

typedef int (*put_image_fn)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned, unsigned);

static uint64_t* counters; /* [0] frames, [1] pixels */

__attribute__((constructor)) static void open_counters(void) {
    const char* path = getenv("LARKSPUR_FRAME_COUNTER");
    if (path == NULL || path[0] == '\0') return;
    int fd = open(path, O_RDWR | O_CREAT, 0600);
    if (fd < 0) return;
    if (ftruncate(fd, 4096) == 0) {
        void* p = mmap(NULL, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (p != MAP_FAILED) counters = (uint64_t*)p;
    }
    close(fd);
}

int XPutImage(Display* display, Drawable d, GC gc, XImage* image, int src_x, int src_y, int dest_x,
              int dest_y, unsigned width, unsigned height) {
    static put_image_fn real;
    if (real == NULL) real = (put_image_fn)dlsym(RTLD_NEXT, "XPutImage");
    if (counters != NULL) {
        __atomic_add_fetch(&counters[0], 1, __ATOMIC_RELAXED);
        __atomic_add_fetch(&counters[1], (uint64_t)width * height, __ATOMIC_RELAXED);
    }
    return real(display, d, gc, image, src_x, src_y, dest_x, dest_y, width, height);
}
