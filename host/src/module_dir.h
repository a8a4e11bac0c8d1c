// The module directory: which conversions it holds and which file serves a pair.
#ifndef ICV_HOST_MODULE_DIR_H
#define ICV_HOST_MODULE_DIR_H

#include <string>
#include <string_view>
#include <vector>

#include "charset_names.h"

namespace icv_host {

struct module_entry {
    std::string file_name;
    module_file_name names;
};

// The module directory for a caller that names none: `relative` (a path
// such as "iconv") taken from the directory of the real file of the shared
// object that holds `address`, so that an install works under any prefix and
// after it is moved; `fixed` when `relative` is empty or that file cannot be
// found.
std::string module_dir_beside_library(const void *address, const char *relative, const char *fixed);

// Regular files named "<FROM>@<TO>.so" in dir, sorted by file name.
// Returns 0, or an errno value with message saying what went wrong.
int scan_module_dir(const std::string &dir, std::vector<module_entry> &modules,
                    std::string &message);

// The entry that converts from fromcode to tocode, or nullptr. A file whose
// names match exactly wins over one that matches only without regard to case.
const module_entry *pick_module(const std::vector<module_entry> &modules, std::string_view fromcode,
                                std::string_view tocode);

}  // namespace icv_host

#endif
