/*
 * Lists the two places where the transliteration library may lie and picks the first that exists.
 */
#include "translit_library.h"

#include <fcntl.h>
#include <unistd.h>

#include "translit_path.h"

namespace icvconv {

std::vector<std::string> translit_library_places(const std::string &module_path) {
    const std::string::size_type slash = module_path.rfind('/');
    // For /x.so dir is empty, which still gives /64/quillstep.so.1; without a slash the current
    // directory is meant.
    const std::string dir = slash == std::string::npos ? "." : module_path.substr(0, slash);
    return {dir + "/64/quillstep.so.1", TRANSLIT_LIBRARY_PATH};
}

std::string find_translit_library(const std::string &module_path) {
    for (const std::string &place : translit_library_places(module_path))
        if (faccessat(AT_FDCWD, place.c_str(), F_OK, AT_EACCESS) == 0) return place;
    return {};
}

}  // namespace icvconv
