#include "default_module_dir.h"

#include <limits.h>
#include <unistd.h>

namespace icvconv {

std::string default_module_dir(const std::string &fixed_dir,
                               const std::string &relative_to_executable) {
    if (relative_to_executable.empty()) return fixed_dir;
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof exe || exe[0] != '/') return fixed_dir;
    std::string dir(exe, static_cast<std::size_t>(n));
    dir.erase(dir.rfind('/'));
    // The kernel's path has no links or dots in it, so leading ".." steps
    // can be taken off it by name.
    std::string rest = relative_to_executable;
    while (rest == ".." || rest.rfind("../", 0) == 0) {
        std::string::size_type slash = dir.rfind('/');
        if (slash == std::string::npos) break;
        dir.erase(slash);
        rest.erase(0, rest.size() > 2 ? 3 : 2);
    }
    if (!rest.empty()) dir += "/" + rest;
    return dir.empty() ? "/" : dir;
}

}  // namespace icvconv
