// icvconv: converts files between character sets through conversion modules.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <icv/icv_host.hpp>

#include "options.h"
#include "output_target.h"
#include "stream_converter.h"

#if !defined(ICVCONV_DEFAULT_MODULE_DIR) || !defined(ICVCONV_VERSION)
#error "ICVCONV_DEFAULT_MODULE_DIR and ICVCONV_VERSION come from the build"
#endif

namespace {

constexpr int exit_ok = 0;
constexpr int exit_failure = 1;
constexpr int exit_usage = 2;

void complain(const std::string &message) { std::fprintf(stderr, "icvconv: %s\n", message.c_str()); }

int print_conversion(const char *fromcode, const char *tocode, void *) {
    std::printf("%s -> %s\n", fromcode, tocode);
    return 0;
}

int list_conversions(const std::string &module_dir) {
    icv_host_error err{};
    if (icv_host_list(module_dir.c_str(), print_conversion, nullptr, &err) != 0) {
        complain(err.message);
        return exit_failure;
    }
    return std::fflush(stdout) == 0 ? exit_ok : exit_failure;
}

int convert_inputs(const icvconv::options &opts, const std::string &module_dir) {
    icv::converter conv;
    try {
        conv = icv::converter::open(opts.tocode, opts.fromcode, opts.flags, module_dir.c_str());
    } catch (const icv::open_error &e) {
        complain(e.what());
        return exit_failure;
    }

    icvconv::output_target out;
    std::string message;
    if (opts.output && !out.open_file(*opts.output, message)) {
        complain(message);
        return exit_failure;
    }

    icvconv::stream_converter converter(conv, out, opts.silent);
    const std::vector<std::string> inputs =
        opts.inputs.empty() ? std::vector<std::string>{"-"} : opts.inputs;
    for (const std::string &input : inputs) {
        const bool standard_input = input == "-";
        int fd = standard_input ? STDIN_FILENO : open(input.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            complain("cannot open " + input + ": " + std::strerror(errno));
            out.discard();
            return exit_failure;
        }
        icvconv::stream_outcome outcome =
            converter.convert(fd, standard_input ? "standard input" : input);
        if (!standard_input) close(fd);
        if (outcome != icvconv::stream_outcome::converted) {
            out.discard();
            return exit_failure;
        }
    }
    if (!out.commit(message)) {
        complain(message);
        return exit_failure;
    }
    return exit_ok;
}

}  // namespace

int main(int argc, char **argv) {
    icvconv::parse_result parsed = icvconv::parse_command_line(argc, argv);
    if (!parsed.error.empty()) {
        complain(parsed.error);
        std::fputs("Try 'icvconv --help' for more information.\n", stderr);
        return exit_usage;
    }
    const icvconv::options &opts = parsed.opts;
    // The directory is fixed at build time; only the command line changes it.
    const std::string module_dir = opts.module_dir.value_or(ICVCONV_DEFAULT_MODULE_DIR);

    switch (opts.what) {
    case icvconv::command::help:
        std::fputs(icvconv::usage_text("icvconv", ICVCONV_DEFAULT_MODULE_DIR).c_str(), stdout);
        return std::fflush(stdout) == 0 ? exit_ok : exit_failure;
    case icvconv::command::version:
        std::printf("icvconv (johab_iconv) %s\n", ICVCONV_VERSION);
        return std::fflush(stdout) == 0 ? exit_ok : exit_failure;
    case icvconv::command::list:
        return list_conversions(module_dir);
    case icvconv::command::convert:
        break;
    }
    return convert_inputs(opts, module_dir);
}
