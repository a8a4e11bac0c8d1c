// The module directory used when the command line names none.
#ifndef ICVCONV_DEFAULT_MODULE_DIR_H
#define ICVCONV_DEFAULT_MODULE_DIR_H

#include <string>

namespace icvconv {

// relative_to_executable empty: fixed_dir. Otherwise that path taken from
// the directory of the running executable, so that an installed tree keeps
// working wherever it was installed or moved to; fixed_dir when the
// executable's path cannot be read.
std::string default_module_dir(const std::string &fixed_dir,
                               const std::string &relative_to_executable);

}  // namespace icvconv

#endif
