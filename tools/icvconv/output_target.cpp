#include "output_target.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "output_path.h"
#include "shown_name.h"
#include "temp_files.h"

namespace icvconv {
namespace {

std::string errno_text(int code) { return std::strerror(code); }

std::string temp_dir() {
    const char *dir = std::getenv("TMPDIR");
    return dir && dir[0] == '/' ? dir : "/tmp";
}

}  // namespace

output_target::output_target(staging kind)
    : staging_kind_(kind), fd_(STDOUT_FILENO), name_("standard output") {}

output_target::~output_target() { close_all(); }

bool output_target::open_file(const std::string &path, std::string &message) {
    name_ = shown_name(path);
    const auto fail = [&](int code) {
        message = "cannot open output file " + name_ + ": " + errno_text(code);
        close_all();
        return false;
    };
    output_location where;
    if (int code = locate_output(path, where)) return fail(code);

    struct stat st;
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return fail(errno);
        kind_ = kind::direct;
        fd_ = fd;
        return true;
    }

    dir_fd_ = open(where.dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd_ < 0) return fail(errno);
    base_ = where.base;

    // Opening the file for writing is what decides whether the user may
    // write it; non-blocking, should a fifo have taken its place meanwhile.
    existing_fd_ = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (existing_fd_ < 0 && errno != ENOENT) return fail(errno);
    if (existing_fd_ >= 0) {
        if (fstat(existing_fd_, &existing_) != 0) return fail(errno);
        fcntl(existing_fd_, F_SETFL, fcntl(existing_fd_, F_GETFL) & ~O_NONBLOCK);
        if (!S_ISREG(existing_.st_mode)) {
            kind_ = kind::direct;
            fd_ = existing_fd_;
            existing_fd_ = -1;
            return true;
        }
        // A rename would cut the other links, and replace some other file
        // should the name no longer lead to this one.
        struct stat named;
        in_place_ = existing_.st_nlink > 1 ||
                    fstatat(dir_fd_, base_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
                    named.st_dev != existing_.st_dev || named.st_ino != existing_.st_ino ||
                    has_access_acl(existing_fd_);
    }
    kind_ = kind::staged;
    fd_ = -1;
    return open_staging(message);
}

bool output_target::open_staging(std::string &message) {
    int fd = create_staging(dir_fd_, staging_kind_ == staging::unnamed);
    if (fd >= 0) {
        staging_in_dir_ = true;
        // A replacement that cannot have the file's owner and group would
        // take them away; then the file is rewritten instead.
        if (existing_fd_ >= 0 && !in_place_ &&
            fchown(fd, existing_.st_uid, existing_.st_gid) != 0) {
            in_place_ = true;
        }
        fd_ = fd;
        return true;
    }
    const int code = errno;
    if (existing_fd_ < 0) {
        message = "cannot open output file " + name_ + ": " + errno_text(code);
        close_all();
        return false;
    }
    // A file the user may write in a directory they may not: the output
    // waits elsewhere and is then written into the file.
    in_place_ = true;
    const std::string dir = temp_dir();
    int tmp_fd = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    fd = tmp_fd >= 0 ? create_staging(tmp_fd, staging_kind_ == staging::unnamed) : -1;
    const int tmp_code = errno;
    if (tmp_fd >= 0) close(tmp_fd);
    if (fd < 0) {
        message = "cannot create a temporary file for " + name_ + " in " + shown_name(dir) + ": " +
                  errno_text(tmp_code);
        close_all();
        return false;
    }
    fd_ = fd;
    return true;
}

bool output_target::write(const char *data, std::size_t size, std::string &message) {
    while (size > 0) {
        ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            message = "cannot write " + name_ + ": " + errno_text(errno);
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool output_target::commit(std::string &message) {
    switch (kind_) {
    case kind::standard_output:
        return true;
    case kind::direct: {
        int fd = fd_;
        fd_ = -1;
        if (close(fd) != 0) {
            message = "cannot write " + name_ + ": " + errno_text(errno);
            return false;
        }
        return true;
    }
    case kind::staged:
        break;
    }
    termination_held held;
    bool done = !in_place_ && replace_by_rename();
    if (!done && existing_fd_ < 0) {
        message = "cannot write " + name_ + ": " + errno_text(errno);
    } else if (!done) {
        done = rewrite_in_place(message);
    }
    close_all();
    return done;
}

// The output takes the target's name in one rename, first under a fresh
// name of its own: linked in when it has no name, otherwise copied.
bool output_target::replace_by_rename() {
    if (!sync_file(fd_)) return false;
    const bool existing = existing_fd_ >= 0;
    const mode_t mode = existing_.st_mode & 07777;
    std::string temp;
    int named_fd = -1;
    if (staging_in_dir_ && (!existing || fchmod(fd_, mode) == 0) &&
        link_unnamed(fd_, dir_fd_, temp)) {
        named_fd = fd_;
    } else {
        // Readable by no one else until it has the file's owner and mode.
        named_fd = create_temp(dir_fd_, O_WRONLY, existing ? 0600 : 0666, temp);
        if (named_fd < 0) return false;
        bool ok = copy_contents(fd_, named_fd) && sync_file(named_fd) &&
                  (!existing || (fchown(named_fd, existing_.st_uid, existing_.st_gid) == 0 &&
                                 fchmod(named_fd, mode) == 0));
        int code = errno;
        close(named_fd);
        if (!ok) {
            unlinkat(dir_fd_, temp.c_str(), 0);
            errno = code;
            return false;
        }
    }
    if (renameat(dir_fd_, temp.c_str(), dir_fd_, base_.c_str()) != 0) {
        int code = errno;
        unlinkat(dir_fd_, temp.c_str(), 0);
        errno = code;
        return false;
    }
    return true;
}

// Writes the output over the existing file, which keeps its inode and with
// it everything a new file would not have. Whatever room the output needs
// beyond the old contents is taken first, so that a full file system or a
// quota fails the rewrite before a byte of the old contents has changed.
bool output_target::rewrite_in_place(std::string &message) {
    const auto fail = [&](int code) {
        message = "cannot write " + name_ + ": " + errno_text(code);
        return false;
    };
    struct stat staged, old;
    if (fstat(fd_, &staged) != 0 || fstat(existing_fd_, &old) != 0) return fail(errno);
    if (staged.st_size > old.st_size && !reserve_room(existing_fd_, old.st_size, staged.st_size)) {
        const int code = errno;
        // Gives back what was taken; the old contents were never touched.
        while (ftruncate(existing_fd_, old.st_size) != 0 && errno == EINTR) {
        }
        return fail(code);
    }
    if (!copy_contents(fd_, existing_fd_) || !sync_file(existing_fd_)) return fail(errno);
    int fd = existing_fd_;
    existing_fd_ = -1;
    if (close(fd) != 0) return fail(errno);
    return true;
}

void output_target::discard() { close_all(); }

void output_target::close_all() {
    if (kind_ != kind::standard_output) {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }
    for (int *fd : {&existing_fd_, &dir_fd_}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

}  // namespace icvconv
