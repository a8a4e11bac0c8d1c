/*
 * Creates the files that hold output before it is put in place, fills and syncs them, and tells
 * whether a file has an access ACL. Names come from random_temp_name and are settled by the
 * exclusive create in create_temp or the link in link_unnamed, which draw again on a collision.
 * create_staging tries an unnamed file when asked, and otherwise makes a named one and unlinks it
 * at once while termination_held blocks signals.
 */
#include "temp_files.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace icvconv {
namespace {

// A fresh name of fixed, short length: hidden, and recognisably this tool's.
std::string random_temp_name(unsigned attempt) {
    static constexpr char letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[10];
    // Does not wait for the kernel's random pool: clock, process id and attempt number stand in. A
    // clash does no harm, as callers create or link exclusively.
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        unsigned long long seed = static_cast<unsigned long long>(now.tv_nsec) * 2654435761u ^
                                  static_cast<unsigned long long>(getpid()) << 20 ^ attempt;
        for (unsigned char &b : bytes) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            b = static_cast<unsigned char>(seed >> 56);
        }
    }
    std::string name = ".icvconv.";
    // sizeof counts the terminator, so the divisor is 62: byte 63 gives index 1, the letter b.
    for (unsigned char b : bytes) name += letters[b % (sizeof letters - 1)];
    return name;
}

constexpr unsigned temp_name_attempts = 100;

}  // namespace

termination_held::termination_held() {
    sigset_t set;
    sigfillset(&set);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) sigdelset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &previous_);
}

termination_held::~termination_held() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

int create_temp(int dir_fd, int access, mode_t mode, std::string &name) {
    for (unsigned attempt = 0; attempt < temp_name_attempts; ++attempt) {
        name = random_temp_name(attempt);
        int fd =
            openat(dir_fd, name.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | access, mode);
        // Another name is tried only when this one was taken; any other error returns at once with
        // errno set.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

bool link_unnamed(int fd, int dir_fd, std::string &name) {
    char proc_path[64];
    std::snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", fd);
    for (unsigned attempt = 0; attempt < temp_name_attempts; ++attempt) {
        name = random_temp_name(attempt);
        if (linkat(fd, "", dir_fd, name.c_str(), AT_EMPTY_PATH) == 0) return true;
        if (errno == EEXIST) continue;
        // Older kernels let only privileged callers link by descriptor.
        if (linkat(AT_FDCWD, proc_path, dir_fd, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
        if (errno != EEXIST) return false;
    }
    errno = EEXIST;
    return false;
}

int create_staging(int dir_fd, bool unnamed) {
    if (unnamed) {
        // Mode 0666 is cut by the umask as for an ordinary new file. O_EXCL is left out, since
        // with O_TMPFILE it would forbid linking the file later.
        int fd = openat(dir_fd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        // Without O_TMPFILE in the kernel or the file system.
        if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
    }
    // Lives until the return, so a blocked signal cannot act between create and unlink and leave
    // the name behind.
    termination_held held;
    std::string name;
    int fd = create_temp(dir_fd, O_RDWR, 0600, name);
    if (fd >= 0) unlinkat(dir_fd, name.c_str(), 0);
    return fd;
}

bool copy_contents(int from, int to) {
    struct stat st;
    if (fstat(from, &st) != 0) return false;
    const off_t size = st.st_size;
    off_t in_offset = 0, out_offset = 0;
    bool kernel_copy = true;
    std::vector<char> buffer;
    // Both offsets are explicit and move together, so the buffered path takes over exactly where
    // the kernel copy stopped, and neither file's own position moves.
    while (in_offset < size) {
        const std::size_t want = static_cast<std::size_t>(size - in_offset);
        if (kernel_copy) {
            ssize_t n = copy_file_range(from, &in_offset, to, &out_offset, want, 0);
            if (n > 0) continue;
            if (n == 0) break;
            if (errno == EINTR) continue;
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
                return false;
            kernel_copy = false;
            buffer.resize(128 * 1024);
        }
        ssize_t got = pread(from, buffer.data(), std::min(want, buffer.size()), in_offset);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got == 0) break;
            return false;
        }
        for (ssize_t done = 0; done < got;) {
            ssize_t n =
                pwrite(to, buffer.data() + done, static_cast<std::size_t>(got - done), out_offset);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return false;
            done += n;
            out_offset += n;
        }
        in_offset += got;
    }
    // Cutting last removes what a longer old file still had: 3000 bytes copied over 5000 leave
    // 3000.
    return ftruncate(to, out_offset) == 0;
}

bool reserve_room(int fd, off_t old_size, off_t new_size) {
    // new_size has to be above old_size, as fallocate refuses a length of 0.
    if (fallocate(fd, 0, old_size, new_size - old_size) == 0) return true;
    if (errno != EOPNOTSUPP && errno != ENOSYS) return false;
    static const char zeros[64 * 1024] = {};
    // Going from 10000 to 150000 takes 65536, 65536 and 8928 zeros when no write falls short.
    for (off_t at = old_size; at < new_size;) {
        const std::size_t want = static_cast<std::size_t>(
            std::min<off_t>(new_size - at, static_cast<off_t>(sizeof zeros)));
        const ssize_t n = pwrite(fd, zeros, want, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        at += n;
    }
    return true;
}

// EINVAL and EROFS mean the file cannot be synced, which counts as success; an error such as EIO
// does not.
bool sync_file(int fd) { return fsync(fd) == 0 || errno == EINVAL || errno == EROFS; }

bool has_access_acl(int fd) {
    ssize_t size = flistxattr(fd, nullptr, 0);
    if (size <= 0) return false;
    std::vector<char> names(static_cast<std::size_t>(size));
    size = flistxattr(fd, names.data(), names.size());
    // Names lie end to end with their terminators: after user.a at 0 the next starts at 7.
    for (ssize_t i = 0; i < size; i += static_cast<ssize_t>(std::strlen(names.data() + i)) + 1) {
        if (std::strcmp(names.data() + i, "system.posix_acl_access") == 0) return true;
    }
    return false;
}

}  // namespace icvconv
