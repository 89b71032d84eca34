// Preloaded into a program by a fault test: while the file $TAVRIN_FAIL_DIR/full exists, every
// write to a regular file whose path contains $TAVRIN_FAIL_WRITE fails with ENOSPC, as on a
// full disk. Writes to terminals, pipes and sockets are never touched.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int DiskFull(int fd) {
    const char* name = getenv("TAVRIN_FAIL_WRITE");
    const char* dir = getenv("TAVRIN_FAIL_DIR");
    if (!name || !dir) return 0;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    char path[4096];
    snprintf(path, sizeof path, "%s/full", dir);
    if (stat(path, &st) != 0) return 0;
    char link[64], target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0) return 0;
    target[n] = '\0';
    return strstr(target, name) != NULL;
}

ssize_t write(int fd, const void* buf, size_t n) {
    static ssize_t (*real)(int, const void*, size_t);
    if (!real) real = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    if (DiskFull(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return real(fd, buf, n);
}
