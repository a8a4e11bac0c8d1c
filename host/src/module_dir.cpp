/*
 * Locates the directory of conversion modules, lists the module files in it and chooses one for a
 * pair of charsets. A path from module_dir_beside_library can go to scan_module_dir, whose sorted
 * list is what pick_module searches. The three functions share no state; a failure comes back as
 * the fixed path, an errno value or a null pointer.
 */
#include "module_dir.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace icv_host {
namespace {

struct dir_closer {
    void operator()(DIR *d) const { closedir(d); }
};

}  // namespace

std::string module_dir_beside_library(const void *address, const char *relative,
                                      const char *fixed) {
    if (relative[0] == '\0') return fixed;
    Dl_info info;
    if (dladdr(address, &info) == 0 || !info.dli_fname || info.dli_fname[0] == '\0') return fixed;
    // The real file, not a link to it: the modules lie beside the install.
    std::unique_ptr<char, decltype(&std::free)> real(realpath(info.dli_fname, nullptr), &std::free);
    if (!real) return fixed;
    std::string dir = real.get();
    // Drops the file name with its slash: /usr/lib/libx.so leaves /usr/lib. A library directly
    // under the root leaves an empty string, which the return turns into "/" if nothing is
    // appended.
    dir.erase(dir.rfind('/'));
    // realpath's answer has no links or dots, so ".." steps come off by name.
    std::string_view rest = relative;
    while (rest == ".." || rest.starts_with("../")) {
        std::string::size_type slash = dir.rfind('/');
        if (slash == std::string::npos) break;
        dir.erase(slash);
        // With /usr/lib and "../iconv", one pass leaves /usr and "iconv", so the result is
        // /usr/iconv. A final ".." has no slash after it, hence two characters instead of three.
        rest.remove_prefix(rest.size() > 2 ? 3 : 2);
    }
    if (!rest.empty()) (dir += '/') += rest;
    return dir.empty() ? "/" : dir;
}

int scan_module_dir(const std::string &dir, std::vector<module_entry> &modules,
                    std::string &message) {
    modules.clear();
    std::unique_ptr<DIR, dir_closer> d(opendir(dir.c_str()));
    if (!d) {
        int code = errno;
        message = "cannot read module directory " + dir + ": " + std::strerror(code);
        return code;
    }
    for (;;) {
        // readdir returns null both at the end and on failure; only errno tells them apart, so it
        // is cleared before each call.
        errno = 0;
        const dirent *entry = readdir(d.get());
        if (!entry) {
            if (errno == 0) break;
            int code = errno;
            message = "cannot read module directory " + dir + ": " + std::strerror(code);
            return code;
        }
        auto names = parse_module_file_name(entry->d_name);
        if (!names) continue;
        // Follows symbolic links, which is how modules are often installed.
        struct stat st;
        if (fstatat(dirfd(d.get()), entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) {
            continue;
        }
        modules.push_back({entry->d_name, std::move(*names)});
    }
    // readdir gives no useful order; sorting makes the first inexact match in pick_module the same
    // on every run.
    std::sort(modules.begin(), modules.end(), [](const module_entry &a, const module_entry &b) {
        return a.file_name < b.file_name;
    });
    return 0;
}

const module_entry *pick_module(const std::vector<module_entry> &modules, std::string_view fromcode,
                                std::string_view tocode) {
    std::string_view from = canonical_charset_name(fromcode);
    std::string_view to = canonical_charset_name(tocode);
    const module_entry *found = nullptr;
    for (const module_entry &m : modules) {
        if (!same_charset(m.names.from, from) || !same_charset(m.names.to, to)) continue;
        if (m.names.from == from && m.names.to == to) return &m;
        if (!found) found = &m;
    }
    return found;
}

}  // namespace icv_host
