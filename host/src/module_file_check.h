// A look at a module file before it is handed to the dynamic loader.
//
// The loader maps a shared object's segments straight from the file and
// touches them while it relocates; a segment that the file no longer holds (a
// truncated or half-copied module) is then a SIGBUS in the middle of dlopen.
// Reading the ELF header and the program headers first turns such a file into
// an error message instead.
#ifndef ICV_HOST_MODULE_FILE_CHECK_H
#define ICV_HOST_MODULE_FILE_CHECK_H

#ifdef ICV_MODULE_CHECK_TEXT
// A user without the C++ library at run time (the gconv adapter) names a
// header that gives its own check_text and number_text.
#include ICV_MODULE_CHECK_TEXT
#else
#include <string>

namespace icv_host {
using check_text = std::string;
inline check_text number_text(unsigned long long value) { return std::to_string(value); }
}  // namespace icv_host
#endif

namespace icv_host {

// Checks that path is a whole ELF shared object for this machine: header,
// class, byte order, type and machine; the program header table, every
// segment and the section header table within the file; a loadable segment
// and a dynamic section inside one. Returns 0, or ELIBBAD for a file that is
// damaged or not a module for this host, or the errno of a failed open or
// read; reason then says why, without the path.
int check_module_file(const char *path, check_text &reason);

#ifndef ICV_MODULE_CHECK_TEXT
inline int check_module_file(const std::string &path, std::string &reason) {
    return check_module_file(path.c_str(), reason);
}
#endif

}  // namespace icv_host

#endif
