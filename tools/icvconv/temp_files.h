// Files that hold output on its way to its place, and moving bytes between them.
#ifndef ICVCONV_TEMP_FILES_H
#define ICVCONV_TEMP_FILES_H

#include <signal.h>

#include <string>

namespace icvconv {

// Holds back every signal that can end the program from outside while a
// file has a name it must not keep, so that the name goes before the
// signal acts. Signals the program raises itself (a crash) stay deliverable;
// nothing changes how a signal is handled, so ignored ones stay ignored.
class termination_held {
public:
    termination_held();
    ~termination_held();
    termination_held(const termination_held &) = delete;
    termination_held &operator=(const termination_held &) = delete;

private:
    sigset_t previous_;
};

// Creates a new file under a fresh short name in dir_fd, so that even next
// to a name of NAME_MAX bytes there is room for it; -1 with errno.
int create_temp(int dir_fd, int access, mode_t mode, std::string &name);

// A file in dir_fd, open for reading and writing, that holds output until it
// is put in place: unnamed (O_TMPFILE) when asked for and the file system
// has them, otherwise created and removed at once. -1 with errno.
int create_staging(int dir_fd, bool unnamed);

// Gives the unnamed file fd a fresh name in dir_fd; false with errno when
// it cannot have one (a file that once had a name, or no way to link it).
bool link_unnamed(int fd, int dir_fd, std::string &name);

// Copies all of from into to from offset 0 and cuts to off after it.
bool copy_contents(int from, int to);

// Extends fd from its size old_size to new_size with blocks of its own,
// so that writing within new_size later needs no more room: fallocate,
// or zeros written where the file system has no fallocate. False with
// errno (ENOSPC, EDQUOT, EFBIG) when the room is not there.
bool reserve_room(int fd, off_t old_size, off_t new_size);

// fsync, where the file can be synced at all.
bool sync_file(int fd);

// A file whose permissions are more than its mode: a new file would lose them.
bool has_access_acl(int fd);

}  // namespace icvconv

#endif
