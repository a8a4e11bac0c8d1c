// The built module, loaded the way a host loads it, and small helpers to
// drive its entries. Tests built on this see only what a host sees.
#ifndef PROOF_LOADED_MODULE_H
#define PROOF_LOADED_MODULE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "generic_iconv/icv_flags.h"
#include "tests/support/loaded_module.h"

namespace proof {

using bytes = std::vector<uint8_t>;

using module_entries = icvtest::module_entries;

// The shared loader; a module that fails to load is kept with the reason,
// for the tests to assert on.
class loaded_module : public icvtest::loaded_module {
public:
    explicit loaded_module(const std::string &path)
        : icvtest::loaded_module(path, icvtest::on_load_failure::record) {}
};

// The module the build produced; its path is fixed when the tests are built.
const loaded_module &built_module();

inline void *failed_open() { return reinterpret_cast<void *>(-1); }
constexpr size_t kFailed = icvtest::kCallFailed;
constexpr char kUnwritten = static_cast<char>(icvtest::kUnwritten);
constexpr int kErrnoSentinel = icvtest::kErrnoSentinel;

// One conversion call as the caller sees it.
struct call_outcome {
    size_t result = 0;
    int error = 0;        // errno after the call
    size_t consumed = 0;  // input bytes the call moved over
    bytes output;         // bytes it wrote
    bool operator==(const call_outcome &) const = default;
};

// Converts input with a given output room in one call (icvtest::call_with_input).
call_outcome convert_once(const module_entries &m, void *cd, const bytes &input, size_t room);

// A reset without output buffer: the handle is as if fresh, bar its flags.
void reset(const module_entries &m, void *cd);

std::string hex_bytes(const uint8_t *data, size_t size);
inline std::string hex_bytes(const bytes &b) { return hex_bytes(b.data(), b.size()); }
std::string errno_name(int error);
std::string describe(const call_outcome &c);

}  // namespace proof

#endif
