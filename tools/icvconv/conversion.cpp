/*
 * Converts the inputs named by the options, either all into one output or each into a file of its
 * own. convert_inputs opens the converter, adds a watch for characters the target lacks where one
 * is wanted, and hands both to a single stream_converter that serves every input and adds up the
 * losses. Output goes through an output_target, which is committed only after success and
 * discarded when a conversion fails. Errors are printed where they arise, so callers get only
 * false, an empty value or an exit status.
 */
#include "conversion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include <icv/icv_host.hpp>

#include "output_target.h"
#include "shown_name.h"
#include "stream_converter.h"
#include "translit_library.h"
#include "unmappable_watch.h"

namespace icvconv {
namespace {

std::string input_shown(const std::string &input) {
    return input == "-" ? "standard input" : shown_name(input);
}

// Opens the conversion, saying why not, with a hint for a name not found.
std::optional<icv::converter> open_conversion(const std::string &tocode,
                                              const std::string &fromcode, int flags,
                                              const std::string &module_dir) {
    // Turns the exception into an empty result, so callers need only test the optional.
    try {
        return icv::converter::open(tocode, fromcode, flags, module_dir.c_str());
    } catch (const icv::open_error &e) {
        std::string message = e.what();
        // The rfind from position 0 asks whether the message starts with these words. The hint
        // therefore depends on the library's wording as well as on ENOENT, and would silently go
        // missing if that wording changed.
        if (e.code() == ENOENT && message.rfind("no conversion from ", 0) == 0)
            message += " (icvconv -l lists them)";
        complain(message);
        return std::nullopt;
    }
}

// Where --output-dir puts input: DIR/<input>, its relative path kept (an
// absolute one taken as relative to DIR). Empty for a path that would leave DIR.
std::string output_dir_path(const std::string &dir, const std::string &input) {
    // With DIR "out", both "/a/b" and "a/b" end up as "out/a/b".
    std::string relative = input;
    while (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
    std::string::size_type start = 0;
    while (start <= relative.size()) {
        std::string::size_type slash = relative.find('/', start);
        if (slash == std::string::npos) slash = relative.size();
        // Compares whole path components, so "a/../b" is refused although it would stay inside
        // DIR, while a name like "a..b" passes.
        if (relative.compare(start, slash - start, "..") == 0 && slash - start == 2) return {};
        start = slash + 1;
    }
    // Nothing is left of an empty name or one made only of slashes, so there is no file to write.
    if (relative.empty()) return {};
    return dir + "/" + relative;
}

// Makes every directory above path that is missing; 0 or an errno value.
int make_parent_dirs(const std::string &path) {
    // The search starts at 1 to skip the slash of an absolute path. For "out/a/b.txt" this makes
    // "out" and then "out/a"; the last component is left to whoever opens the file.
    for (std::string::size_type slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string dir = path.substr(0, slash);
        // EEXIST is the normal case for a directory already there. If a plain file has that name,
        // the error comes from the next step that needs it as a directory.
        if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) return errno;
    }
    return 0;
}

// Converts one input into conv's stream; false when it failed (reported).
bool convert_one(stream_converter &converter, const std::string &input, bool &unopened) {
    // unopened is only ever set to true here, so the caller must pass it in as false. It separates
    // an input that could not be opened from one that failed during conversion.
    const bool standard_input = input == "-";
    const std::string shown = input_shown(input);
    int fd = standard_input ? STDIN_FILENO : open(input.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        complain("cannot open " + shown + ": " + std::strerror(errno));
        unopened = true;
        return false;
    }
    const stream_outcome outcome = converter.convert(fd, shown);
    if (!standard_input) close(fd);
    return outcome == stream_outcome::converted;
}

// A copy of the file at path under backup, made like any output.
bool make_backup(const std::string &path, const std::string &backup) {
    output_target copy;
    std::string message;
    int fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        complain("cannot open " + shown_name(path) + ": " + std::strerror(errno));
        return false;
    }
    bool ok = copy.open_file(backup, message);
    std::vector<char> buffer(64 * 1024);
    // Every failure, including that of opening the backup, clears ok and leaves its text in
    // message, so the descriptor is closed and the error printed in one place below.
    while (ok) {
        const ssize_t got = read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            message = "cannot read " + shown_name(path) + ": " + std::strerror(errno);
            ok = false;
        } else if (got == 0) {
            break;
        } else {
            ok = copy.write(buffer.data(), static_cast<std::size_t>(got), message);
        }
    }
    close(fd);
    if (ok) ok = copy.commit(message);
    if (!ok) complain(message + " (no backup, " + shown_name(path) + " left as it was)");
    return ok;
}

// --output-dir and --in-place: every input to a file of its own; the batch
// goes on past a file that fails.
int convert_batch(const options &opts, stream_converter &converter) {
    std::size_t failed = 0;
    for (const std::string &input : opts.inputs) {
        // For --in-place the output path is the input path itself.
        std::string path = input;
        if (opts.output_dir) {
            path = output_dir_path(*opts.output_dir, input);
            if (path.empty()) {
                complain("cannot place " + shown_name(input) + " under " +
                         shown_name(*opts.output_dir) + ": its name leads out of it");
                ++failed;
                continue;
            }
            if (int code = make_parent_dirs(path)) {
                complain("cannot make the directory for " + shown_name(path) + ": " +
                         std::strerror(code));
                ++failed;
                continue;
            }
        }
        output_target out;
        std::string message;
        if (!out.open_file(path, message)) {
            complain(message);
            ++failed;
            continue;
        }
        // out lives for one turn of the loop, so the shared converter must be pointed at the new
        // one before each conversion.
        converter.set_output(out);
        bool unopened = false;
        bool ok = convert_one(converter, input, unopened);
        // The backup comes after the conversion and before the commit: a failed conversion makes
        // no backup, and a failed backup discards the new output.
        if (ok && opts.backup_suffix) ok = make_backup(input, input + *opts.backup_suffix);
        if (!ok) {
            out.discard();
        } else if (!out.commit(message)) {
            complain(message);
            ok = false;
        }
        if (!ok) ++failed;
    }
    if (failed > 0) {
        complain(std::to_string(failed) + " of " + std::to_string(opts.inputs.size()) +
                 " files not converted; each is named above");
        return exit_failure;
    }
    return exit_ok;
}

void report_losses(const options &opts, const losses &lost, const unmappable_watch *watch) {
    if (opts.silent) return;
    // With a policy the count is reported even when it is 0; the count of incomplete characters
    // below appears only when there were some.
    if (opts.unmappable_policy && watch != nullptr) {
        complain(std::to_string(lost.unmappable) + " character" +
                 (lost.unmappable == 1 ? "" : "s") + " that " + watch->target_charset() +
                 " lacks " + opts.unmappable_verb);
    }
    if (lost.incomplete > 0) {
        // If both flags are set, "dropped" wins; with neither, the word is "escaped".
        const char *what = (opts.flags & ICV_ILLEGAL_DISCARD)   ? "dropped"
                           : (opts.flags & ICV_ILLEGAL_REPLACE) ? "replaced"
                                                                : "escaped";
        complain(std::to_string(lost.incomplete) + " incomplete character" +
                 (lost.incomplete == 1 ? "" : "s") + " at the end of an input " + what);
    }
}

}  // namespace

void complain(const std::string &message) {
    std::fprintf(stderr, "icvconv: %s\n", message.c_str());
}

int convert_inputs(const options &opts, const std::string &module_dir) {
    std::optional<icv::converter> conv =
        open_conversion(opts.tocode, opts.fromcode, opts.flags, module_dir);
    if (!conv) return exit_failure;

    // Converting into Johab, or with a policy for what the target lacks,
    // watches for such characters.
    const module_pair pair = pair_of_module(conv->module_path());
    std::optional<unmappable_watch> watch;
    if (watches_unmappable(pair) || opts.unmappable_policy) {
        // The watch takes over a second converter opened with the same arguments, so what it tries
        // out does not disturb the state of the one doing the work.
        std::optional<icv::converter> probe =
            open_conversion(opts.tocode, opts.fromcode, opts.flags, module_dir);
        if (!probe) return exit_failure;
        watch.emplace(std::move(*probe), opts.flags, pair);
    }
    // A warning only; the run goes on. It is left out when a discard or hexadecimal flag is set
    // too.
    if ((opts.flags & ICV_NON_ID_TRANSLITERATE) != 0 &&
        (opts.flags & (ICV_NON_ID_DISCARD | ICV_NON_ID_REPLACE_HEX)) == 0 &&
        find_translit_library(conv->module_path()).empty()) {
        const std::vector<std::string> places = translit_library_places(conv->module_path());
        complain("no transliteration library at " + shown_name(places[0]) + " or " +
                 shown_name(places[1]) + ": characters the target lacks become \"?\"");
    }

    output_target out;
    std::string message;
    if (opts.output && !out.open_file(*opts.output, message)) {
        complain(message);
        return exit_failure;
    }
    // The converter, the output and the watch are declared before this object, so they outlive it.
    stream_converter converter(*conv, out, opts.flags, opts.silent, opts.unmappable_policy,
                               watch ? &*watch : nullptr);
    if (opts.output_dir || opts.in_place) {
        const int status = convert_batch(opts, converter);
        // A batch reports its losses even if some files failed, as the others were written.
        report_losses(opts, converter.lost(), watch ? &*watch : nullptr);
        return status;
    }

    const std::vector<std::string> inputs =
        opts.inputs.empty() ? std::vector<std::string>{"-"} : opts.inputs;
    // An input that cannot be opened is passed over, as iconv(1) does; the
    // run still fails, and an output file is then left as it was.
    bool unopened_input = false;
    for (const std::string &input : inputs) {
        bool unopened = false;
        if (convert_one(converter, input, unopened)) continue;
        // A failed conversion ends the run at once, whereas an input that could not be opened lets
        // the loop go on, so that the remaining inputs are still read and their errors shown.
        if (!unopened) {
            out.discard();
            return exit_failure;
        }
        unopened_input = true;
    }
    if (unopened_input) {
        out.discard();
        return exit_failure;
    }
    // Losses are reported only after the commit has succeeded, so they describe output that was
    // really delivered.
    if (!out.commit(message)) {
        complain(message);
        return exit_failure;
    }
    report_losses(opts, converter.lost(), watch ? &*watch : nullptr);
    return exit_ok;
}

}  // namespace icvconv
