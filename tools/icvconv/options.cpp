#include "options.h"

#include <getopt.h>

#include <icv/icv_flags.h>

#include "shown_name.h"

namespace icvconv {
namespace {

// Long options without a short form.
enum : int {
    opt_replace = 256,
    opt_escape,
    opt_restore,
    opt_unmappable,
    opt_module_dir,
    opt_help,
    opt_version,
};

const option long_options[] = {
    {"from-code", required_argument, nullptr, 'f'},
    {"to-code", required_argument, nullptr, 't'},
    {"output", required_argument, nullptr, 'o'},
    {"silent", no_argument, nullptr, 's'},
    {"list", no_argument, nullptr, 'l'},
    {"replace", no_argument, nullptr, opt_replace},
    {"escape", no_argument, nullptr, opt_escape},
    {"restore", no_argument, nullptr, opt_restore},
    {"unmappable", required_argument, nullptr, opt_unmappable},
    {"module-dir", required_argument, nullptr, opt_module_dir},
    {"help", no_argument, nullptr, opt_help},
    {"version", no_argument, nullptr, opt_version},
    {nullptr, 0, nullptr, 0},
};

// What --unmappable=ACTION sets for a character the target lacks; replacing
// it with the target's "?" is what the flag word does without any of these.
struct unmappable_action {
    const char *name;
    int flags;
};

constexpr unmappable_action unmappable_actions[] = {
    {"replace", 0},
    {"discard", ICV_NON_ID_DISCARD},
    {"escape", ICV_NON_ID_REPLACE_HEX},
    {"translit", ICV_NON_ID_TRANSLITERATE},
};

}  // namespace

parse_result parse_command_line(int argc, char **argv) {
    parse_result result;
    options &opts = result.opts;
    int illegal_policies = 0;
    int unmappable_flags = 0;
    bool list = false, help = false, version = false;

    opterr = 0;  // messages are ours, one line each
    optind = 0;  // start afresh, also when called more than once
    for (;;) {
        int c = getopt_long(argc, argv, ":f:t:o:csl", long_options, nullptr);
        if (c == -1) break;
        switch (c) {
        case 'f':
            opts.fromcode = optarg;
            break;
        case 't':
            opts.tocode = optarg;
            break;
        case 'o':
            opts.output = optarg;
            break;
        case 'c':
            opts.flags |= ICV_ILLEGAL_DISCARD;
            ++illegal_policies;
            break;
        case opt_replace:
            opts.flags |= ICV_ILLEGAL_REPLACE;
            ++illegal_policies;
            break;
        case opt_escape:
            opts.flags |= ICV_ILLEGAL_REPLACE_HEX;
            ++illegal_policies;
            break;
        case opt_restore:
            opts.flags |= ICV_ILLEGAL_RESTORE_HEX | ICV_NON_ID_RESTORE_HEX;
            break;
        case opt_unmappable: {
            const unmappable_action *chosen = nullptr;
            for (const auto &action : unmappable_actions)
                if (std::string(action.name) == optarg) chosen = &action;
            if (chosen == nullptr) {
                result.error = "--unmappable takes replace, discard, escape or translit, not " +
                               shown_name(optarg);
                return result;
            }
            unmappable_flags = chosen->flags;
            break;
        }
        case 's':
            opts.silent = true;
            break;
        case 'l':
            list = true;
            break;
        case opt_module_dir:
            opts.module_dir = optarg;
            break;
        case opt_help:
            help = true;
            break;
        case opt_version:
            version = true;
            break;
        case ':':
            // optopt is the letter of a short option, or the value of a long one.
            result.error =
                optopt > 0 && optopt < 256
                    ? std::string("option -") + static_cast<char>(optopt) + " needs an argument"
                    : "option " + shown_name(argv[optind - 1]) + " needs an argument";
            return result;
        default:
            result.error = optopt > 0 && optopt < 256
                               ? std::string("unknown option -") + static_cast<char>(optopt)
                               : "unknown option " + shown_name(argv[optind - 1]);
            return result;
        }
    }
    for (int i = optind; i < argc; ++i) opts.inputs.emplace_back(argv[i]);
    opts.flags |= unmappable_flags;

    if (help) {
        opts.what = command::help;
    } else if (version) {
        opts.what = command::version;
    } else if (list) {
        opts.what = command::list;
    } else if (opts.fromcode.empty() || opts.tocode.empty()) {
        result.error = "both -f FROM and -t TO are needed";
    } else if (illegal_policies > 1) {
        result.error = "-c, --replace and --escape exclude one another";
    } else if (opts.output && opts.output->empty()) {
        result.error = "-o needs a file name";
    }
    return result;
}

std::string usage_text(const char *program, const std::string &module_dir) {
    std::string p = program;
    return "Usage: " + p +
           " -f FROM -t TO [OPTION...] [FILE...]\n"
           "       " +
           p +
           " -l [--module-dir DIR]\n"
           "Convert text between character sets through a conversion module.\n"
           "Reads each FILE in turn, or standard input when no FILE is given or for \"-\".\n"
           "\n"
           "  -f, --from-code=NAME   character set of the input (JOHAB stands for JOHAP92)\n"
           "  -t, --to-code=NAME     character set of the output\n"
           "  -o, --output=FILE      write to FILE, which is written only when every input\n"
           "                         converted; FILE may be one of the inputs\n"
           "  -c                     drop illegal input\n"
           "      --replace          write illegal input as \"?\"\n"
           "      --escape           write each byte of illegal input as IL--XX\n"
           "      --restore          turn IL--XX and NI--XX in the input back into the\n"
           "                         bytes they stand for\n"
           "      --unmappable=ACTION  what to write for a character the target lacks:\n"
           "                         replace (\"?\", the default), discard, escape (each\n"
           "                         byte as NI--XX) or translit (a stand-in where the\n"
           "                         transliteration library has one, else \"?\")\n"
           "  -s, --silent           no messages about illegal or incomplete input\n"
           "  -l, --list             list the conversions in the module directory\n"
           "      --module-dir=DIR   load modules from DIR\n"
           "      --help             show this help and exit\n"
           "      --version          show the version and exit\n"
           "\n"
           "Modules are loaded from " +
           module_dir +
           " unless --module-dir names another\n"
           "directory.\n"
           "An input that ends inside a character is an error whatever the options.\n"
           "An input that cannot be opened is reported and passed over; the run fails.\n"
           "Exit status: 0 on success; 1 when the input cannot be converted or a file or\n"
           "module cannot be used; 2 for a usage error.\n";
}

}  // namespace icvconv
