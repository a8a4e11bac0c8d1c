// Whether the adapter may hand a module file to the dynamic loader.
#pragma once

#include <limits.h>

namespace icv_gconv {

// 0 when the file at path may be loaded, with the path to load in load_path;
// otherwise an errno value: ELIBBAD for a file the loader would crash on (a
// truncated or foreign one) and, in a secure program (AT_SECURE: setuid,
// setgid, file capabilities), EACCES for a file or any directory above it
// that is not owned by root or that group or others may write.
int vet_module_file(const char *path, char (&load_path)[PATH_MAX]);

}  // namespace icv_gconv
