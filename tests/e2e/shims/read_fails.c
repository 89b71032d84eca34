// Preloaded into the door by a fault test: reads of the file whose name ends with
// $TAVRIN_FAIL_READ succeed once; the next one announces itself by creating $TAVRIN_FAIL_DIR/in_read,
// waits for $TAVRIN_FAIL_DIR/go and fails with EIO, as a disk fault in the middle of a file would.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

// The one descriptor being watched, or -1 for none; a later matching open takes its place and
// starts the count again.
static int tracked = -1;
static int reads = 0;

static int EndsWith(const char* s, const char* tail) {
    size_t a = strlen(s), b = strlen(tail);
    return a >= b && strcmp(s + a - b, tail) == 0;
}

int open(const char* path, int flags, ...) {
    static int (*real)(const char*, int, ...);
    // RTLD_NEXT finds the library's own open behind this one; calling open by name would recurse.
    if (!real) real = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open");
    mode_t mode = 0;
    // The caller passes a mode only with O_CREAT, so fetching it in other cases would read an
    // argument that is not there.
    if (flags & O_CREAT) {
        va_list ap;
        va_start(ap, flags);
        mode = (mode_t)va_arg(ap, int);
        va_end(ap);
    }
    int fd = real(path, flags, mode);
    const char* target = getenv("TAVRIN_FAIL_READ");
    if (fd >= 0 && target && EndsWith(path, target)) {
        tracked = fd;
        reads = 0;
    }
    return fd;
}

// Watches files opened through openat in the same way and with the same two variables as open.
int openat(int dir, const char* path, int flags, ...) {
    static int (*real)(int, const char*, int, ...);
    if (!real) real = (int (*)(int, const char*, int, ...))dlsym(RTLD_NEXT, "openat");
    mode_t mode = 0;
    if (flags & O_CREAT) {
        va_list ap;
        va_start(ap, flags);
        mode = (mode_t)va_arg(ap, int);
        va_end(ap);
    }
    int fd = real(dir, path, flags, mode);
    const char* target = getenv("TAVRIN_FAIL_READ");
    if (fd >= 0 && target && EndsWith(path, target)) {
        tracked = fd;
        reads = 0;
    }
    return fd;
}

int close(int fd) {
    static int (*real)(int);
    if (!real) real = (int (*)(int))dlsym(RTLD_NEXT, "close");
    // Forgotten before the real close, since the system may hand the same number to an unrelated
    // file, whose reads would then fail.
    if (fd == tracked) tracked = -1;
    return real(fd);
}

ssize_t read(int fd, void* buf, size_t n) {
    static ssize_t (*real)(int, void*, size_t);
    if (!real) real = (ssize_t(*)(int, void*, size_t))dlsym(RTLD_NEXT, "read");
    // The count moves only for the watched descriptor, because the first test short-circuits. The
    // first read finds 0 and passes; the second finds 1 and goes on to the failure.
    if (fd != tracked || reads++ == 0) return real(fd, buf, n);
    const char* dir = getenv("TAVRIN_FAIL_DIR");
    char path[4096];
    snprintf(path, sizeof path, "%s/in_read", dir ? dir : ".");
    FILE* mark = fopen(path, "w");
    if (mark) fclose(mark);
    // The marker exists by now, so a test that sees it can act before creating go. The wait polls
    // every 10 ms without a time limit.
    snprintf(path, sizeof path, "%s/go", dir ? dir : ".");
    struct stat st;
    while (stat(path, &st) != 0) usleep(10000);
    errno = EIO;
    return -1;
}
