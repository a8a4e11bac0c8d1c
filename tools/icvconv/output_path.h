// Where an output path leads: the directory and the name in it that a new
// file is created under or an existing one replaced.
#ifndef ICVCONV_OUTPUT_PATH_H
#define ICVCONV_OUTPUT_PATH_H

#include <string>

namespace icvconv {

struct output_location {
    std::string dir;   // "." for a bare name
    std::string base;  // one path component
};

// Follows symbolic links in the last component of path, dangling ones
// included, so that the file they lead to is replaced or created rather
// than the link. Returns 0, or an errno value (ELOOP, EISDIR for a path that
// ends in a directory, or what reading a link gave).
int locate_output(const std::string &path, output_location &where);

}  // namespace icvconv

#endif
