// Whether the transliteration library is where a module looks for it.
#ifndef ICVCONV_TRANSLIT_LIBRARY_H
#define ICVCONV_TRANSLIT_LIBRARY_H

#include <string>
#include <vector>

namespace icvconv {

// The places a module at module_path opens the library from, in its order:
// beside the module (<its directory>/64/quillstep.so.1), then the fixed path
// the build configured.
std::vector<std::string> translit_library_places(const std::string &module_path);

// The first of those places that holds a file, or "" when none does.
std::string find_translit_library(const std::string &module_path);

}  // namespace icvconv

#endif
