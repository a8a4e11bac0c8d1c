#include "module_trust.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/auxv.h>
#include <sys/stat.h>

#include "host/src/module_file_check.h"

namespace icv_gconv {
namespace {

bool owned_by_root_and_closed(const struct stat &info) {
    return info.st_uid == 0 && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// A directory such as /tmp that all may write but where none may rename or
// remove what root owns (the sticky bit) keeps root's entries safe as well.
bool directory_keeps_roots_entries(const struct stat &info) {
    return info.st_uid == 0 &&
           ((info.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (info.st_mode & S_ISVTX) != 0);
}

// The resolved file and every directory above it: no one but root can have
// written the file, put it there or swap it before it is loaded.
int refuse_untrusted(char (&resolved)[PATH_MAX]) {
    struct stat info;
    if (stat(resolved, &info) != 0) return errno;
    if (!S_ISREG(info.st_mode) || !owned_by_root_and_closed(info)) return EACCES;
    char directory[PATH_MAX];
    memcpy(directory, resolved, sizeof directory);
    for (char *slash = strrchr(directory, '/'); slash != nullptr; slash = strrchr(directory, '/')) {
        slash[slash == directory ? 1 : 0] = '\0';  // the root keeps its "/"
        if (stat(directory, &info) != 0) return errno;
        if (!directory_keeps_roots_entries(info)) return EACCES;
        if (slash == directory) break;
    }
    return 0;
}

}  // namespace

int vet_module_file(const char *path, char (&load_path)[PATH_MAX]) {
    if (getauxval(AT_SECURE) != 0) {
        // Loaded by the resolved name, which only root can change.
        if (realpath(path, load_path) == nullptr) return errno;
        if (const int refused = refuse_untrusted(load_path)) return refused;
    } else {
        const size_t length = strlen(path);
        if (length >= sizeof load_path) return ENAMETOOLONG;
        memcpy(load_path, path, length + 1);
    }
    icv_host::check_text reason;
    return icv_host::check_module_file(load_path, reason);
}

}  // namespace icv_gconv
