/*
 * Turns the argument vector into a parse_result and builds the help text. parse_command_line first
 * lets getopt_long walk the arguments, storing plain values in options and gathering the policies
 * in locals. It then strips the suffixes from the target name and merges what they ask for with
 * the options, and only after that picks the command and tests the combination, since a suffix can
 * add a policy that conflicts with an option. Nothing is printed here: a usage error travels back
 * as one line in result.error, and the caller must look at that before using the options.
 */
#include "options.h"

#include <getopt.h>

#include <icv/icv_flags.h>

#include "shown_name.h"

namespace icvconv {
namespace {

// Long options without a short form.
enum : int {
    // Numbering starts above every character value, so that these cannot collide with the short
    // letters in the switch and a test of optopt against 256 tells the two kinds apart.
    opt_replace = 256,
    opt_escape,
    opt_restore,
    opt_unmappable,
    opt_module_dir,
    opt_output_dir,
    opt_in_place,
    opt_backup,
    opt_check,
    opt_help,
    opt_version,
};

// With a null third field getopt_long returns the fourth, so a long option with a short form
// arrives as its letter and shares that case of the switch. The row of zeros ends the table and
// must stay last.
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
    {"output-dir", required_argument, nullptr, opt_output_dir},
    {"in-place", no_argument, nullptr, opt_in_place},
    {"backup", required_argument, nullptr, opt_backup},
    {"check", no_argument, nullptr, opt_check},
    {"help", no_argument, nullptr, opt_help},
    {"version", no_argument, nullptr, opt_version},
    {nullptr, 0, nullptr, 0},
};

// What --unmappable=ACTION sets for a character the target lacks; replacing
// it with the target's "?" is what the flag word does without any of these.
struct unmappable_action {
    // Matched exactly, in lower case as written in the table.
    const char *name;
    // Added to the flag word by OR, so 0 leaves it as it was.
    int flags;
    const char *verb;  // for the count of characters it took
};

// "translit" and "discard" are also looked up by name for the target suffixes, so renaming either
// row would make that lookup return null and the suffix lose its effect.
constexpr unmappable_action unmappable_actions[] = {
    {"replace", 0, "replaced with \"?\""},
    {"discard", ICV_NON_ID_DISCARD, "discarded"},
    {"escape", ICV_NON_ID_REPLACE_HEX, "escaped"},
    {"translit", ICV_NON_ID_TRANSLITERATE, "transliterated"},
};

// Null when the name is not in the table. The pointer leads into the constant table, so it stays
// valid for the whole run.
const unmappable_action *find_action(std::string_view name) {
    for (const auto &action : unmappable_actions)
        if (name == action.name) return &action;
    return nullptr;
}

// iconv(1)'s suffixes of the target name, NAME//IGNORE and NAME//TRANSLIT
// (also together, and with commas: //TRANSLIT,IGNORE), in any case. Takes
// them off tocode; false with error for one it does not know.
bool take_suffixes(std::string &tocode, bool &ignore, bool &translit, std::string &error) {
    // Cuts at the first "//": "EUC-KR//translit,ignore" leaves "EUC-KR" in tocode and
    // "translit,ignore" in rest. A name without "//" stays as it is and sets neither flag.
    const std::string::size_type slashes = tocode.find("//");
    if (slashes == std::string::npos) return true;
    std::string rest = tocode.substr(slashes + 2);
    tocode.erase(slashes);
    // Makes one separator of two: "IGNORE//TRANSLIT" becomes "IGNORE,,TRANSLIT", whose empty
    // middle word is passed over below.
    for (char &c : rest) c = c == '/' ? ',' : c;
    std::string::size_type start = 0;
    // start may equal the size, for an empty rest or after a trailing comma, which yields one more
    // empty word. After the last word comma is the size, so start ends up one past it and the loop
    // stops.
    while (start <= rest.size()) {
        std::string::size_type comma = rest.find(',', start);
        if (comma == std::string::npos) comma = rest.size();
        std::string word = rest.substr(start, comma - start);
        // Upper-cases ASCII letters by hand, so the result does not depend on the locale.
        for (char &c : word) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        if (word == "IGNORE") {
            ignore = true;
        } else if (word == "TRANSLIT") {
            translit = true;
        } else if (!word.empty()) {
            // By now tocode has lost its suffix and earlier words may have set their flags, so the
            // caller has to stop on false.
            error = "unknown suffix //" + shown_name(word) +
                    " of -t: //IGNORE and //TRANSLIT are known";
            return false;
        }
        start = comma + 1;
    }
    return true;
}

}  // namespace

// Options may stand before or after the file names, and for a repeated option with an argument the
// last one counts. On an error the options may be only partly filled in.
parse_result parse_command_line(int argc, char **argv) {
    parse_result result;
    options &opts = result.opts;
    // Collected apart from opts.flags, so that they can be counted once the suffixes have had
    // their say.
    int illegal_flags = 0;  // the distinct policies for illegal input asked for
    int illegal_policies = 0;
    const unmappable_action *unmappable = nullptr;
    bool list = false, help = false, version = false, check = false;

    opterr = 0;  // messages are ours, one line each
    optind = 0;  // start afresh, also when called more than once
    for (;;) {
        // The leading colon makes a missing argument come back as ':' instead of '?', which lets
        // the two errors have messages of their own.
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
            illegal_flags |= ICV_ILLEGAL_DISCARD;
            break;
        case opt_replace:
            illegal_flags |= ICV_ILLEGAL_REPLACE;
            break;
        case opt_escape:
            illegal_flags |= ICV_ILLEGAL_REPLACE_HEX;
            break;
        case opt_restore:
            // Goes straight into the flag word and is not counted as a policy for illegal input,
            // so it combines with -c, --replace or --escape.
            opts.flags |= ICV_ILLEGAL_RESTORE_HEX | ICV_NON_ID_RESTORE_HEX;
            break;
        case opt_unmappable:
            // Looked up at once, so that a wrong name is reported while optarg still holds it.
            unmappable = find_action(optarg);
            if (unmappable == nullptr) {
                result.error = "--unmappable takes replace, discard, escape or translit, not " +
                               shown_name(optarg);
                return result;
            }
            break;
        case opt_output_dir:
            opts.output_dir = optarg;
            break;
        case opt_in_place:
            opts.in_place = true;
            break;
        case opt_backup:
            opts.backup_suffix = optarg;
            break;
        case opt_check:
            check = true;
            break;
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
            // For an unknown long option optopt is 0; getopt_long has already stepped past it, so
            // argv[optind - 1] is its text.
            result.error = optopt > 0 && optopt < 256
                               ? std::string("unknown option -") + static_cast<char>(optopt)
                               : "unknown option " + shown_name(argv[optind - 1]);
            return result;
        }
    }
    // GNU getopt moves the operands behind the options as it goes, so what is left from optind on
    // is the inputs, in the order given.
    for (int i = optind; i < argc; ++i) opts.inputs.emplace_back(argv[i]);

    bool ignore = false, translit = false;
    if (!take_suffixes(opts.tocode, ignore, translit, result.error)) return result;
    // As in iconv(1), //IGNORE drops what cannot be converted: illegal input
    // and, unless --unmappable says otherwise, characters the target lacks.
    if (ignore) illegal_flags |= ICV_ILLEGAL_DISCARD;
    // An explicit --unmappable wins over both suffixes, and translit over discard:
    // NAME//TRANSLIT//IGNORE transliterates characters the target lacks and still drops illegal
    // input.
    if (unmappable == nullptr && translit) unmappable = find_action("translit");
    if (unmappable == nullptr && ignore) unmappable = find_action("discard");
    // Counts distinct bits, not options: -c given twice, or -c with //IGNORE, is one policy, while
    // -c with --replace makes two and is refused below for a conversion.
    for (int bit : {ICV_ILLEGAL_DISCARD, ICV_ILLEGAL_REPLACE, ICV_ILLEGAL_REPLACE_HEX})
        illegal_policies += (illegal_flags & bit) != 0;
    opts.flags |= illegal_flags;
    if (unmappable != nullptr) {
        opts.flags |= unmappable->flags;
        // Needed beside the flags because "replace" adds 0 to them: without this a chosen
        // replacement would look the same as no choice at all.
        opts.unmappable_policy = true;
        opts.unmappable_verb = unmappable->verb;
    }

    // Each of the three contributes 0 or 1, so more than 1 means that they conflict.
    const int batch_modes = (opts.output ? 1 : 0) + (opts.output_dir ? 1 : 0) + opts.in_place;
    // The first match decides: help, version, list, then check, and a conversion when none was
    // asked for. As this is one chain, at most one message is set, and list needs neither -f nor
    // -t.
    if (help) {
        opts.what = command::help;
    } else if (version) {
        opts.what = command::version;
    } else if (list) {
        opts.what = command::list;
    } else if (check) {
        // A check needs only the source character set, so a missing -t is no error here.
        opts.what = command::check;
        if (opts.fromcode.empty())
            result.error = "--check needs -f FROM";
        else if (opts.inputs.empty())
            result.error = "--check needs the files to check";
        else if (batch_modes > 0)
            result.error = "--check writes nothing: no -o, --output-dir or --in-place";
    } else if (opts.fromcode.empty() || opts.tocode.empty()) {
        result.error = "both -f FROM and -t TO are needed";
    } else if (illegal_policies > 1) {
        result.error = "-c, --replace and --escape exclude one another";
    } else if (opts.output && opts.output->empty()) {
        result.error = "-o needs a file name";
    } else if (batch_modes > 1) {
        result.error = "-o, --output-dir and --in-place exclude one another";
    } else if (opts.output_dir && opts.output_dir->empty()) {
        result.error = "--output-dir needs a directory name";
    } else if ((opts.output_dir || opts.in_place) && opts.inputs.empty()) {
        result.error = std::string(opts.in_place ? "--in-place" : "--output-dir") +
                       " needs the files to convert";
    } else if (opts.backup_suffix && !opts.in_place) {
        // Tested ahead of the suffix itself, so that --backup without --in-place gets this message
        // whatever its argument.
        result.error = "--backup goes with --in-place";
    } else if (opts.backup_suffix && (opts.backup_suffix->empty() ||
                                      opts.backup_suffix->find('/') != std::string::npos)) {
        // An empty suffix would give the backup the name of the file itself, and a "/" would move
        // it into another directory.
        result.error = "--backup needs a suffix without \"/\"";
    }
    if (opts.output_dir || opts.in_place) {
        // Both modes derive the output's name from the input's, which "-" does not have. An error
        // found earlier is kept.
        for (const std::string &input : opts.inputs)
            if (input == "-" && result.error.empty())
                result.error = "standard input has no name to convert into a file";
    }
    return result;
}

// module_dir goes into the text unchanged, so the caller has to make it fit for display first.
// program is repeated in every usage line.
std::string usage_text(const char *program, const std::string &module_dir) {
    std::string p = program;
    return "Usage: " + p +
           " -f FROM -t TO [OPTION...] [FILE...]\n"
           "       " +
           p +
           " -f FROM -t TO [OPTION...] --output-dir DIR FILE...\n"
           "       " +
           p +
           " -f FROM -t TO [OPTION...] --in-place [--backup=SUFFIX] FILE...\n"
           "       " +
           p +
           " --check -f FROM FILE...\n"
           "       " +
           p +
           " -l [--module-dir DIR]\n"
           "Convert text between character sets through a conversion module.\n"
           "Reads each FILE in turn, or standard input when no FILE is given or for \"-\".\n"
           "\n"
           "  -f, --from-code=NAME   character set of the input (JOHAB stands for JOHAP92)\n"
           "  -t, --to-code=NAME     character set of the output; NAME//IGNORE is NAME with\n"
           "                         -c and --unmappable=discard, NAME//TRANSLIT NAME with\n"
           "                         --unmappable=translit, as in iconv(1)\n"
           "  -o, --output=FILE      write to FILE, which is written only when every input\n"
           "                         converted; FILE may be one of the inputs\n"
           "      --output-dir=DIR   write each FILE to DIR/FILE (directories made as\n"
           "                         needed), each as -o writes it; go on past a failure\n"
           "      --in-place         replace each FILE with its conversion, as -o does\n"
           "      --backup=SUFFIX    with --in-place, keep each old FILE as FILESUFFIX\n"
           "      --check            convert nothing: say whether each FILE is valid in\n"
           "                         FROM, and which of UTF-8, EUC-KR and CP949 fit it\n"
           "  -c                     drop illegal input\n"
           "      --replace          write illegal input as \"?\"\n"
           "      --escape           write each byte of illegal input as IL--XX\n"
           "      --restore          turn IL--XX and NI--XX in the input back into the\n"
           "                         bytes they stand for\n"
           "      --unmappable=ACTION  what to write for a character the target lacks:\n"
           "                         replace (\"?\"), discard, escape (each byte as NI--XX)\n"
           "                         or translit (a stand-in where the transliteration\n"
           "                         library has one, else \"?\"); without it such a\n"
           "                         character is an error, as in iconv(1)\n"
           "  -s, --silent           no messages about the input or what was lost\n"
           "  -l, --list             list the conversions in the module directory\n"
           "      --module-dir=DIR   load modules from DIR\n"
           "      --help             show this help and exit\n"
           "      --version          show the version and exit\n"
           "\n"
           "Modules are loaded from " +
           module_dir +
           " unless --module-dir names another\n"
           "directory.\n"
           "How many characters --unmappable took is said on standard error. With -c,\n"
           "--replace or --escape an input that ends inside a character is illegal input\n"
           "like any other (and counted); without them it is an error.\n"
           "An input that cannot be opened is reported and passed over; the run fails.\n"
           "Exit status: 0 on success; 1 when the input cannot be converted or a file or\n"
           "module cannot be used (or, with --check, a file is not valid); 2 for a usage\n"
           "error.\n";
}

}  // namespace icvconv
