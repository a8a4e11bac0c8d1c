// The module UCS-2BE@JOHAP92 as the build produced it, and the
// transliteration library as the engine calls it, both loaded by path.
#ifndef PROOF_REVERSE_MODULE_H
#define PROOF_REVERSE_MODULE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "loaded_module.h"

namespace proof {

// The built UCS-2BE@JOHAP92.so; JOHAP92@UCS-2BE.so stays built_module().
const loaded_module &built_reverse_module();

// Where the plain build of the module looks for the transliteration library.
const char *default_transliteration_path();

using transliterate_fn = int (*)(uint32_t *result, size_t *result_len, const uint32_t *ucs4,
                                 size_t ucs4_len);

// The library at a path, or nothing when there is none there: what a handle
// of a module built with that path calls for the transliteration policy.
class transliteration_library {
public:
    explicit transliteration_library(const std::string &path);
    ~transliteration_library();
    transliteration_library(const transliteration_library &) = delete;
    transliteration_library &operator=(const transliteration_library &) = delete;

    transliterate_fn function() const { return function_; }

private:
    void *handle_ = nullptr;
    transliterate_fn function_ = nullptr;
};

}  // namespace proof

#endif
