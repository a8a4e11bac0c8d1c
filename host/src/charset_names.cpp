/*
 * Decides which strings may serve as charset names, when two of them mean the same charset, and
 * how a module's file name splits into such a pair. Comparison maps both sides through the alias
 * table and then folds ASCII case; parsing puts each half through the validity test that callers'
 * names also get.
 */
#include "charset_names.h"

#include <array>
#include <cstddef>
#include <utility>

#include "icv/icv_host.h"

namespace icv_host {
namespace {

// Names users type for a charset whose module goes by another name.
constexpr std::array<std::pair<std::string_view, std::string_view>, 2> charset_aliases{{
    {"JOHAB", "JOHAP92"},
    {"UTF8", "UTF-8"},
}};

constexpr std::string_view module_suffix = ".so";

bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == ':' || c == '+';
}

// Folds by plain arithmetic, so unlike toupper the result does not depend on the process locale.
char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
    }
    return true;
}

}  // namespace

bool is_valid_charset_name(std::string_view name) {
    if (name.empty() || name.size() > ICV_HOST_NAME_MAX) return false;
    for (char c : name) {
        if (!is_name_char(c)) return false;
    }
    return name.find("..") == std::string_view::npos;
}

// The result views either the static table or the caller's own characters, so it must not outlive
// name.
std::string_view canonical_charset_name(std::string_view name) {
    for (const auto &[alias, canonical] : charset_aliases) {
        if (equal_ignoring_case(name, alias)) return canonical;
    }
    return name;
}

bool same_charset(std::string_view a, std::string_view b) {
    return equal_ignoring_case(canonical_charset_name(a), canonical_charset_name(b));
}

std::optional<module_file_name> parse_module_file_name(std::string_view file_name) {
    if (file_name.size() <= module_suffix.size() || !file_name.ends_with(module_suffix)) {
        return std::nullopt;
    }
    std::string_view stem = file_name.substr(0, file_name.size() - module_suffix.size());
    std::size_t at = stem.find('@');
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view from = stem.substr(0, at);
    std::string_view to = stem.substr(at + 1);
    if (!is_valid_charset_name(from) || !is_valid_charset_name(to)) return std::nullopt;
    return module_file_name{std::string(from), std::string(to)};
}

}  // namespace icv_host
