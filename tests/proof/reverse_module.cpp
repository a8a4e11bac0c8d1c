/*
 * Loads the built module once per process and resolves one function from a shared library that the
 * object keeps open until it is destroyed.
 */
#include "reverse_module.h"

#include <dlfcn.h>

namespace proof {

const loaded_module &built_reverse_module() {
    static const loaded_module module(UCS2BE_JOHAP92_MODULE_PATH);
    return module;
}

const char *default_transliteration_path() { return ICV_TRANSLIT_PATH; }

transliteration_library::transliteration_library(const std::string &path) {
    // An empty path leaves both members null.
    if (path.empty()) return;
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ != nullptr)
        function_ = reinterpret_cast<transliterate_fn>(dlsym(handle_, "transliterate"));
}

transliteration_library::~transliteration_library() {
    if (handle_ != nullptr) dlclose(handle_);
}

}  // namespace proof
