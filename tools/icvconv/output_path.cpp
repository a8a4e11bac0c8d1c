/*
 * Resolves an output path to a directory and a name by following symbolic links one at a time:
 * each round splits the current path, looks at it with lstat and, if it is a link, goes on with
 * its target.
 */
#include "output_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace icvconv {
namespace {

// As many links as the kernel itself follows in one lookup.
constexpr int max_links = 40;

// "a/b//c" gives "a/b" and "c", "/c" gives "/" and "c", and "a/" gives an empty base, which
// locate_output refuses.
output_location split(const std::string &path) {
    std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    std::string dir = path.substr(0, slash);
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return {dir.empty() ? "/" : dir, path.substr(slash + 1)};
}

int read_link(const std::string &path, std::string &target) {
    std::vector<char> buffer(256);
    for (;;) {
        ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0) return errno;
        // readlink cuts a long target short without an error, so a full buffer may hold only part
        // of it and is doubled for another try.
        if (static_cast<std::size_t>(n) < buffer.size()) {
            target.assign(buffer.data(), static_cast<std::size_t>(n));
            return 0;
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

int locate_output(const std::string &path, output_location &where) {
    std::string current = path;
    for (int links = 0;; ++links) {
        where = split(current);
        if (where.base.empty() || where.base == "." || where.base == "..") return EISDIR;
        struct stat st;
        if (lstat(current.c_str(), &st) != 0) {
            // Nothing there yet (or an unusable directory, which creating the
            // file will report).
            return 0;
        }
        if (!S_ISLNK(st.st_mode)) return 0;
        if (links == max_links) return ELOOP;
        std::string target;
        if (int code = read_link(current, target)) return code;
        if (target.empty()) return ENOENT;
        // A relative target counts from the link's own directory: "out/a" leading to "../b"
        // becomes "out/../b".
        current = target.front() == '/' ? target : where.dir + "/" + target;
    }
}

}  // namespace icvconv
