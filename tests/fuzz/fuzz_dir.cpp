/*
 * Keeps one scratch directory per process and brings it and the door's globals back to a known
 * state for each run. The directory is made on first use, and a non-empty scratch marks that it
 * exists. Trouble with the directory or an input file aborts, as the run would mean nothing
 * without them.
 */
#include "tests/fuzz/fuzz_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "door/runtime/caller_info.h"
#include "door/runtime/door_config.h"
#include "door/runtime/door_exit.h"

namespace {

std::string scratch;

void EmptyScratch() {
    if (DIR* d = opendir(scratch.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name != "." && name != "..") unlink((scratch + "/" + name).c_str());
        }
        closedir(d);
    }
}

void MakeScratch() {
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string tmpl = std::string(base) + "/tavrin-fuzz-XXXXXX";
    // mkdtemp writes the final name over the X's in place, so it needs the string's own writable
    // buffer.
    if (!mkdtemp(tmpl.data())) {
        perror("mkdtemp");
        abort();
    }
    scratch = tmpl;
    // Failures are the expected outcome of most inputs; the copy on standard error would
    // only slow the run down.
    DoorSetStderrIsLine(true);
    // rmdir removes only an empty directory, so the files go first.
    atexit([] {
        EmptyScratch();
        rmdir(scratch.c_str());
    });
}

}  // namespace

void FuzzStartRun() {
    if (scratch.empty()) MakeScratch();
    EmptyScratch();
    doorConfig = DoorConfig{};
    doorConfig.dropFilePath = scratch + "/";
    callerInfo = CallerInfo{};
}

void FuzzEnterScratch() {
    if (scratch.empty()) MakeScratch();
    // The path stays the same for the whole process, so one chdir is enough.
    static bool entered = false;
    if (entered) return;
    if (chdir(scratch.c_str()) != 0) {
        perror("entering the scratch directory");
        abort();
    }
    entered = true;
}

void FuzzWriteFile(const std::string& name, const uint8_t* data, size_t size) {
    int fd = open((scratch + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A short write counts as a failure too; an empty input skips write and leaves an empty file.
    if (fd < 0 || (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size))) {
        perror("writing a fuzz input");
        abort();
    }
    close(fd);
}

void FuzzCheckLength(const std::string& field, size_t limit, const char* what) {
    if (field.size() > limit) {
        fprintf(stderr, "%s holds %zu bytes, more than %zu\n", what, field.size(), limit);
        abort();
    }
}
