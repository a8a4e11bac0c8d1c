// --check: is each input valid in the charset named by -f, and if not, what
// else fits it whole? Nothing is converted or written but the verdicts.
#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <icv/icv_host.hpp>

#include "conversion.h"
#include "shown_name.h"
#include "unmappable_watch.h"

namespace icvconv {
namespace {

using convert_call = std::function<std::size_t(char **, std::size_t *, char **, std::size_t *)>;
// The value iconv returns on failure, with the reason in errno. The module's converter is held to
// the same convention, so one loop can drive both.
constexpr std::size_t failed_call = static_cast<std::size_t>(-1);

// Reads a stream through one conversion, output thrown away, and notes the
// first place the conversion cannot go past.
class validity {
public:
    validity(std::string name, convert_call call)
        : name_(std::move(name)), call_(std::move(call)) {}

    const std::string &name() const { return name_; }
    // True until something fails, so an input without any bytes counts as valid.
    bool valid() const { return !bad_; }
    // Tells the two kinds of failure apart and means something only when valid() is false.
    bool incomplete() const { return incomplete_; }
    std::uint64_t bad_offset() const { return bad_offset_; }

    // Takes the stream in order, chunk by chunk, and needs a last call with at_end set, even with
    // no data, because only then is a leftover partial character judged. Bytes carried over go in
    // front of the new ones. After the first failure further chunks are ignored, so the recorded
    // offset stays that of the first bad place.
    void feed(const char *data, std::size_t size, bool at_end) {
        if (bad_) return;
        std::vector<char> bytes(carry_);
        bytes.insert(bytes.end(), data, data + size);
        char *in = bytes.data();
        std::size_t left = bytes.size();
        while (left > 0) {
            // Output starts at the front of the scratch buffer again on every round, overwriting
            // the last, as only the success of the call matters.
            char *out = scratch_;
            std::size_t room = sizeof scratch_;
            if (call_(&in, &left, &out, &room) != failed_call) break;
            const int code = errno;
            // A full scratch buffer is no fault of the input, so the loop goes on from where the
            // call stopped. If nothing was written, another round would stop at the same place, so
            // this case falls through and ends the loop.
            if (code == E2BIG && out != scratch_) continue;
            // A character cut by the end of a chunk is kept for the next call. The same error at
            // the end of the stream means the input itself stops in mid-character.
            if (code == EINVAL && !at_end) break;
            bad_ = true;
            incomplete_ = code == EINVAL;
            // offset_ counts consumed bytes and leaves out those carried over. If the last byte of
            // a first 65536-byte chunk was carried, offset_ is 65535, and a failure at the start
            // of the next buffer is reported as 65535.
            bad_offset_ = offset_ + static_cast<std::uint64_t>(in - bytes.data());
            return;
        }
        offset_ += static_cast<std::uint64_t>(in - bytes.data());
        carry_.assign(in, in + left);
    }

private:
    std::string name_;
    convert_call call_;
    std::vector<char> carry_;  // the start of a character not read whole yet
    std::uint64_t offset_ = 0;
    bool bad_ = false, incomplete_ = false;
    std::uint64_t bad_offset_ = 0;
    char scratch_[16 * 1024];
};

// Needed because the deleter gets a void pointer. iconv_open reports failure as -1, not null, so
// that value must be sorted out before a handle is stored, or it would be closed as a real one.
struct iconv_closer {
    void operator()(void *cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using iconv_handle = std::unique_ptr<void, iconv_closer>;

// The encodings a Korean file may be in instead, by the C library's converters.
constexpr const char *alternatives[] = {"UTF-8", "EUC-KR", "CP949"};

// A module that reads fromcode, to whatever target the directory has.
std::optional<icv::converter> open_reader(const options &opts, const std::string &module_dir) {
    // Only the source side matters for a check, so any target will do: the one asked for is tried
    // first, then each one the directory lists. The list also holds targets of other sources;
    // opening such a pair throws, and the loop moves on.
    std::vector<std::string> targets;
    if (!opts.tocode.empty()) targets.push_back(opts.tocode);
    icv_host_error err{};
    icv_host_list(
        module_dir.c_str(),
        [](const char *, const char *to, void *context) {
            static_cast<std::vector<std::string> *>(context)->emplace_back(to);
            return 0;
        },
        &targets, &err);
    for (const std::string &to : targets) {
        try {
            // The flags are 0 and not opts.flags, because a policy that drops or replaces illegal
            // input would hide the very bytes this check looks for.
            return icv::converter::open(to, opts.fromcode, 0, module_dir.c_str());
        } catch (const icv::open_error &) {
        }
    }
    complain("no conversion from " + shown_name(opts.fromcode) + " in " + shown_name(module_dir) +
             " (icvconv -l lists them)");
    return std::nullopt;
}

// One file's verdict, as one line; false when it is not valid.
bool check_one(icv::converter &reader, const std::string &charset, int fd,
               const std::string &shown) {
    // The first entry is the charset asked about and the rest are the alternatives; the verdict
    // below relies on this order.
    std::vector<validity> checks;
    checks.emplace_back(charset,
                        [&reader](char **in, std::size_t *left, char **out, std::size_t *room) {
                            return reader.convert(in, left, out, room);
                        });
    std::vector<iconv_handle> handles;
    for (const char *name : alternatives) {
        iconv_t cd = iconv_open("UCS-4BE", name);
        // An alternative that the C library cannot open is left out and does not fail the check.
        if (cd == reinterpret_cast<iconv_t>(-1)) continue;
        // Keeps the descriptor open until the function returns; the lambda below holds only a
        // plain copy of it.
        handles.emplace_back(cd);
        checks.emplace_back(name,
                            [cd](char **in, std::size_t *left, char **out, std::size_t *room) {
                                return iconv(cd, in, left, out, room);
                            });
    }
    // The reader is shared by all inputs, so state left by the file before must be dropped. The
    // alternatives are opened anew for each file.
    reader.reset();
    bool ascii = true;
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const ssize_t got = read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            complain("cannot read " + shown + ": " + std::strerror(errno));
            return false;
        }
        const std::size_t n = static_cast<std::size_t>(got);
        for (std::size_t i = 0; i < n && ascii; ++i) ascii = (buffer[i] & 0x80) == 0;
        // The read that returns 0 is passed on as well, before the loop ends, since it is what
        // tells each check that the stream is over.
        for (validity &check : checks) check.feed(buffer.data(), n, n == 0);
        if (n == 0) break;
    }

    const validity &main = checks.front();
    std::string others;
    for (std::size_t i = 1; i < checks.size(); ++i) {
        // Skips an alternative that carries the same name as the charset asked about, which would
        // otherwise be listed twice.
        if (!checks[i].valid() || checks[i].name() == charset) continue;
        others += (others.empty() ? "" : ", ") + checks[i].name();
    }
    std::string verdict = shown + ": ";
    if (main.valid()) {
        verdict += "valid " + charset;
        // Pure ASCII is reported instead of the other charsets that fit, as fitting them says
        // nothing about such a file. An empty file ends up here too.
        if (ascii)
            verdict += " (pure ASCII)";
        else if (!others.empty())
            verdict += "; also valid " + others;
    } else {
        verdict += "not " + charset + ": " +
                   (main.incomplete() ? "incomplete character at the end, byte offset "
                                      : "illegal input at byte offset ") +
                   std::to_string(main.bad_offset());
        verdict +=
            others.empty() ? "; not valid UTF-8, EUC-KR or CP949 either" : "; valid " + others;
    }
    std::printf("%s\n", verdict.c_str());
    return main.valid();
}

}  // namespace

// Opens one reader for all inputs and gives each its own verdict, going on after a failure. The
// charset shown comes from the module's path, so it may differ from the spelling given with -f.
int check_inputs(const options &opts, const std::string &module_dir) {
    std::optional<icv::converter> reader = open_reader(opts, module_dir);
    if (!reader) return exit_failure;
    const std::string charset = pair_of_module(reader->module_path()).from;
    bool all_valid = true;
    for (const std::string &input : opts.inputs) {
        const bool standard_input = input == "-";
        const std::string shown = standard_input ? "standard input" : shown_name(input);
        int fd =
            standard_input ? STDIN_FILENO : open(input.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            complain("cannot open " + shown + ": " + std::strerror(errno));
            all_valid = false;
            continue;
        }
        // check_one stands on the left of && so that it also runs after an earlier input has
        // failed.
        all_valid = check_one(*reader, charset, fd, shown) && all_valid;
        if (!standard_input) close(fd);
    }
    return all_valid ? exit_ok : exit_failure;
}

}  // namespace icvconv
