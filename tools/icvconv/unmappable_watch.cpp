#include "unmappable_watch.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <strings.h>

namespace icvconv {
namespace {

// At least the output buffer of the conversion it follows.
constexpr std::size_t scratch_size = 256 * 1024;

// The replacement character "?" is one byte 3F in every target these modules
// write, or a code unit of one 3F byte and zeros; either way each character
// replaced adds exactly one byte 3F to the output.
std::uint64_t question_marks(const char *data, std::size_t size) {
    std::uint64_t n = 0;
    for (std::size_t i = 0; i < size; ++i) n += data[i] == '?';
    return n;
}

}  // namespace

module_pair pair_of_module(std::string_view module_path) {
    std::string_view name = module_path.substr(module_path.rfind('/') + 1);
    if (name.size() > 3 && name.substr(name.size() - 3) == ".so") name.remove_suffix(3);
    const std::size_t at = name.find('@');
    if (at == std::string_view::npos) return {std::string(name), {}};
    return {std::string(name.substr(0, at)), std::string(name.substr(at + 1))};
}

bool watches_unmappable(const module_pair &pair) {
    return strcasecmp(pair.to.c_str(), "JOHAP92") == 0;
}

unmappable_watch::unmappable_watch(icv::converter probe, int flags, module_pair pair)
    : probe_(std::move(probe)),
      flags_(flags),
      pair_(std::move(pair)),
      scratch_(new char[scratch_size]) {}

void unmappable_watch::start(int flags) {
    probe_.reset();
    probe_.control(ICV_REQ_SET_FLAGS, flags);
}

bool unmappable_watch::convert(int flags, const char *data, std::size_t size, const sink &out) {
    start(flags);
    // The module takes char ** but never writes through the input pointer.
    char *in = const_cast<char *>(data);
    std::size_t left = size;
    for (;;) {
        char *o = scratch_.get();
        std::size_t room = scratch_size;
        std::size_t rc = left > 0 ? probe_.convert(&in, &left, &o, &room) : probe_.reset(&o, &room);
        const int code = errno;
        if (!out(scratch_.get(), static_cast<std::size_t>(o - scratch_.get()))) return false;
        if (rc != icv::converter::failed) {
            if (left == 0 && in != nullptr) {
                in = nullptr;  // then the finishing reset
                continue;
            }
            return true;
        }
        if (code != E2BIG || o == scratch_.get()) return false;
    }
}

std::uint64_t unmappable_watch::irreversible_bytes(const char *data, std::size_t size) {
    // Output the same handle wrote in the room it had fits here in one call.
    start(flags_);
    char *in = const_cast<char *>(data);
    std::size_t left = size;
    char *o = scratch_.get();
    std::size_t room = scratch_size;
    const std::size_t rc = probe_.convert(&in, &left, &o, &room);
    if (rc != icv::converter::failed) return rc;
    // Not in one call after all: the characters, found by what replaces them.
    return characters(data, size);
}

std::uint64_t unmappable_watch::characters(const char *data, std::size_t size) {
    const int without_policy = flags_ & ~unmappable_policy_bits;
    std::uint64_t replaced = 0, dropped = 0;
    convert(without_policy, data, size, [&](const char *p, std::size_t n) {
        replaced += question_marks(p, n);
        return true;
    });
    convert(without_policy | ICV_NON_ID_DISCARD, data, size, [&](const char *p, std::size_t n) {
        dropped += question_marks(p, n);
        return true;
    });
    return replaced > dropped ? replaced - dropped : 0;
}

std::optional<unmappable_watch::found> unmappable_watch::first(const char *data, std::size_t size,
                                                               const sink &out) {
    start(flags_ & ~unmappable_policy_bits);
    std::size_t at = 0;
    while (at < size) {
        // The shortest piece that the module converts: one character, or a
        // few that it reads together (an escape to restore).
        std::size_t length = 1, consumed = 0, rc = 0;
        for (;; ++length) {
            char *in = const_cast<char *>(data + at);
            std::size_t left = length;
            char *o = scratch_.get();
            std::size_t room = scratch_size;
            rc = probe_.convert(&in, &left, &o, &room);
            const int code = errno;
            consumed = static_cast<std::size_t>(in - (data + at));
            if (rc == icv::converter::failed && code == EINVAL && consumed == 0 &&
                at + length < size)
                continue;
            if (consumed == 0) return std::nullopt;
            if (rc == icv::converter::failed) {
                // What it converted before an incomplete rest, once more alone.
                start(flags_ & ~unmappable_policy_bits);
                in = const_cast<char *>(data + at);
                left = consumed;
                o = scratch_.get();
                room = scratch_size;
                rc = probe_.convert(&in, &left, &o, &room);
                if (rc == icv::converter::failed) return std::nullopt;
            }
            if (rc > 0) return found{at, consumed};
            if (!out(scratch_.get(), static_cast<std::size_t>(o - scratch_.get())))
                return std::nullopt;
            break;
        }
        at += consumed;
    }
    return std::nullopt;
}

std::size_t unmappable_watch::whole_characters(const char *data, std::size_t size) const {
    const std::string &from = pair_.from;
    if (strcasecmp(from.c_str(), "UCS-2BE") == 0 || strcasecmp(from.c_str(), "UCS-2LE") == 0)
        return size & ~static_cast<std::size_t>(1);
    if (strcasecmp(from.c_str(), "UTF-8") != 0 || size == 0) return size;
    // Back to the lead byte of the last character; keep it if it is whole.
    std::size_t lead = size - 1;
    while (lead > 0 && size - lead < 4 && (static_cast<unsigned char>(data[lead]) & 0xC0) == 0x80)
        --lead;
    const unsigned char b = static_cast<unsigned char>(data[lead]);
    const std::size_t length = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    return size - lead >= length ? size : lead;
}

std::string unmappable_watch::describe(const char *bytes, std::size_t size) const {
    iconv_t cd = iconv_open("UCS-4BE", pair_.from.c_str());
    if (cd != reinterpret_cast<iconv_t>(-1)) {
        unsigned char ucs4[16];
        char *in = const_cast<char *>(bytes);
        std::size_t left = size;
        char *out = reinterpret_cast<char *>(ucs4);
        std::size_t room = sizeof ucs4;
        const std::size_t rc = iconv(cd, &in, &left, &out, &room);
        iconv_close(cd);
        if (rc != static_cast<std::size_t>(-1) && left == 0 && sizeof ucs4 - room == 4) {
            const unsigned long code = static_cast<unsigned long>(ucs4[0]) << 24 |
                                       static_cast<unsigned long>(ucs4[1]) << 16 |
                                       static_cast<unsigned long>(ucs4[2]) << 8 | ucs4[3];
            char text[16];
            std::snprintf(text, sizeof text, "U+%04lX", code);
            return text;
        }
    }
    std::string shown = "the bytes ";
    for (std::size_t i = 0; i < size; ++i) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(bytes[i]));
        shown += hex;
    }
    return shown;
}

}  // namespace icvconv
