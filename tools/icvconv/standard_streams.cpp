#include "standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace icvconv {

bool occupy_closed_standard_streams() {
    bool closed[3];
    bool any_closed = false;
    for (int fd = 0; fd < 3; ++fd) {
        closed[fd] = fcntl(fd, F_GETFD) == -1 && errno == EBADF;
        any_closed = any_closed || closed[fd];
    }
    if (!any_closed) return true;

    // The write end of a pipe cannot be read and its read end cannot be
    // written; both are kept above 2 until they are put in place.
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return false;
    const int read_end = fcntl(ends[0], F_DUPFD_CLOEXEC, 3);
    const int write_end = fcntl(ends[1], F_DUPFD_CLOEXEC, 3);
    close(ends[0]);
    close(ends[1]);
    bool ok = read_end >= 0 && write_end >= 0;
    for (int fd = 0; ok && fd < 3; ++fd) {
        if (closed[fd]) ok = dup2(fd == STDIN_FILENO ? write_end : read_end, fd) == fd;
    }
    if (read_end >= 0) close(read_end);
    if (write_end >= 0) close(write_end);
    return ok;
}

}  // namespace icvconv
