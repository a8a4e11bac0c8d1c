// Charset names as users type them, and the module file names built from them.
#ifndef ICV_HOST_CHARSET_NAMES_H
#define ICV_HOST_CHARSET_NAMES_H

#include <optional>
#include <string>
#include <string_view>

namespace icv_host {

// Letters, digits and "-_.:+", 1 to 64 of them, never "..": such a name can
// only ever name a file inside the module directory.
bool is_valid_charset_name(std::string_view name);

// The name a module file uses for name: an alias is replaced by the name it
// stands for; any other name is returned unchanged.
std::string_view canonical_charset_name(std::string_view name);

// ASCII comparison without regard to case, aliases resolved on both sides.
bool same_charset(std::string_view a, std::string_view b);

struct module_file_name {
    std::string from;
    std::string to;
};

// Splits "<FROM>@<TO>.so" when both parts are valid charset names.
std::optional<module_file_name> parse_module_file_name(std::string_view file_name);

}  // namespace icv_host

#endif
