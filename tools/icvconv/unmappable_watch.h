// Characters the target lacks: found, counted and named, so that a
// conversion into Johab loses nothing unless asked to.
#ifndef ICVCONV_UNMAPPABLE_WATCH_H
#define ICVCONV_UNMAPPABLE_WATCH_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <icv/icv_host.hpp>

namespace icvconv {

// The two charsets of a module, from its file name <FROM>@<TO>.so.
struct module_pair {
    std::string from;
    std::string to;
};
module_pair pair_of_module(std::string_view module_path);

// Whether a conversion into this target checks for characters it lacks.
bool watches_unmappable(const module_pair &pair);

// The flag bits that choose what is written for a character the target lacks.
constexpr int unmappable_policy_bits =
    ICV_NON_ID_DISCARD | ICV_NON_ID_REPLACE_HEX | ICV_NON_ID_TRANSLITERATE;

// Re-runs stretches of input that a conversion handle has just converted,
// on a handle of its own, to learn what the conversion call could not tell:
// how many characters the target lacked and where the first one was. A
// stretch given to it starts and ends between characters, and the sources
// of these modules carry no state from one character to the next.
class unmappable_watch {
public:
    using sink = std::function<bool(const char *, std::size_t)>;

    // probe: a handle of the same module as the conversion.
    unmappable_watch(icv::converter probe, int flags, module_pair pair);

    const std::string &target_charset() const { return pair_.to; }

    // The irreversible count of the stretch as the conversion call with the
    // same flags reports it (bytes of characters the target lacks); where
    // one call cannot tell, the number of such characters. 0 either way
    // when there is none.
    std::uint64_t irreversible_bytes(const char *data, std::size_t size);

    // How many characters of the stretch the target lacks.
    std::uint64_t characters(const char *data, std::size_t size);

    struct found {
        std::size_t offset;  // within the stretch
        std::size_t length;  // bytes of the character
    };
    // The first character the target lacks. The output of everything before
    // it goes to out; nullopt when out failed or there is none.
    std::optional<found> first(const char *data, std::size_t size, const sink &out);

    // How much of data[0, size) is whole characters, as far as the source
    // charset shows it by itself (UTF-8, UCS-2); size for any other. Giving
    // a conversion call only whole characters spares it the failure at an
    // incomplete one, whose count would have to be found again.
    std::size_t whole_characters(const char *data, std::size_t size) const;

    // The character of bytes in the source charset, as U+XXXX, or its bytes
    // as \xHH when the C library cannot read it.
    std::string describe(const char *bytes, std::size_t size) const;

private:
    // Converts the stretch with flags, handing every output byte to out;
    // false when the probe failed.
    bool convert(int flags, const char *data, std::size_t size, const sink &out);
    void start(int flags);

    icv::converter probe_;
    int flags_;
    module_pair pair_;
    std::unique_ptr<char[]> scratch_;
};

}  // namespace icvconv

#endif
