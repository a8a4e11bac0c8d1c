// Command line of icvconv.
#ifndef ICVCONV_OPTIONS_H
#define ICVCONV_OPTIONS_H

#include <optional>
#include <string>
#include <vector>

namespace icvconv {

enum class command { convert, check, list, help, version };

struct options {
    command what = command::convert;
    std::string fromcode;
    std::string tocode;
    std::vector<std::string> inputs;    // "-" is standard input; empty means it too
    std::optional<std::string> output;  // none: standard output
    std::optional<std::string> module_dir;
    std::optional<std::string> output_dir;     // --output-dir: each input to DIR/<its name>
    bool in_place = false;                     // --in-place: each input replaced by its conversion
    std::optional<std::string> backup_suffix;  // --backup: the old file kept as NAME<SUFFIX>
    int flags = 0;                             // flag word of the conversion
    bool unmappable_policy = false;  // a policy was chosen for characters the target lacks
    std::string unmappable_verb;     // what that policy does, for the report ("replaced")
    bool silent = false;             // no messages about the input's bytes
};

struct parse_result {
    options opts;
    std::string error;  // not empty: a usage error, said in one line
};

parse_result parse_command_line(int argc, char **argv);

// The text of --help; module_dir is the directory used without --module-dir.
std::string usage_text(const char *program, const std::string &module_dir);

}  // namespace icvconv

#endif
