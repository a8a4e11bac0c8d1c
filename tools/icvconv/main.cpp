// icvconv: converts files between character sets through conversion modules.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <icv/icv_host.hpp>

#include "default_module_dir.h"
#include "options.h"
#include "output_target.h"
#include "shown_name.h"
#include "standard_streams.h"
#include "stream_converter.h"

#if !defined(ICVCONV_DEFAULT_MODULE_DIR) || !defined(ICVCONV_VERSION)
#error "ICVCONV_DEFAULT_MODULE_DIR and ICVCONV_VERSION come from the build"
#endif
// Where the modules lie seen from the executable's directory, for a tool
// that is installed; empty for one that runs where it was built.
#ifndef ICVCONV_MODULE_DIR_FROM_EXECUTABLE
#define ICVCONV_MODULE_DIR_FROM_EXECUTABLE ""
#endif

namespace {

constexpr int exit_ok = 0;
constexpr int exit_failure = 1;
constexpr int exit_usage = 2;

void complain(const std::string &message) {
    std::fprintf(stderr, "icvconv: %s\n", message.c_str());
}

// Ends a command whose whole result went to standard output through stdio.
// write_error: errno of a write that failed on the way, or 0.
int finish_standard_output(int write_error) {
    if (std::fflush(stdout) != 0 && write_error == 0) write_error = errno;
    if (write_error == 0 && std::ferror(stdout)) write_error = EIO;
    if (write_error == 0) return exit_ok;
    complain(std::string("cannot write standard output: ") + std::strerror(write_error));
    return exit_failure;
}

int print_conversion(const char *fromcode, const char *tocode, void *context) {
    int &write_error = *static_cast<int *>(context);
    if (std::printf("%s -> %s\n", fromcode, tocode) >= 0) return 0;
    write_error = errno;
    return 1;
}

int list_conversions(const std::string &module_dir) {
    icv_host_error err{};
    int write_error = 0;
    if (icv_host_list(module_dir.c_str(), print_conversion, &write_error, &err) != 0) {
        complain(err.message);
        return exit_failure;
    }
    return finish_standard_output(write_error);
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
    // An input that cannot be opened is passed over, as iconv(1) does; the
    // run still fails, and an output file is then left as it was.
    bool unopened_input = false;
    for (const std::string &input : inputs) {
        const bool standard_input = input == "-";
        const std::string shown = standard_input ? "standard input" : icvconv::shown_name(input);
        int fd =
            standard_input ? STDIN_FILENO : open(input.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            complain("cannot open " + shown + ": " + std::strerror(errno));
            unopened_input = true;
            continue;
        }
        icvconv::stream_outcome outcome = converter.convert(fd, shown);
        if (!standard_input) close(fd);
        if (outcome != icvconv::stream_outcome::converted) {
            out.discard();
            return exit_failure;
        }
    }
    if (unopened_input) {
        out.discard();
        return exit_failure;
    }
    if (!out.commit(message)) {
        complain(message);
        return exit_failure;
    }
    return exit_ok;
}

}  // namespace

int main(int argc, char **argv) {
    if (!icvconv::occupy_closed_standard_streams()) {
        complain(std::string("cannot stand in for a closed standard stream: ") +
                 std::strerror(errno));
        return exit_failure;
    }
    icvconv::parse_result parsed = icvconv::parse_command_line(argc, argv);
    if (!parsed.error.empty()) {
        complain(parsed.error);
        std::fputs("Try 'icvconv --help' for more information.\n", stderr);
        return exit_usage;
    }
    const icvconv::options &opts = parsed.opts;

    switch (opts.what) {
    case icvconv::command::help: {
        const std::string dir = icvconv::default_module_dir(ICVCONV_DEFAULT_MODULE_DIR,
                                                            ICVCONV_MODULE_DIR_FROM_EXECUTABLE);
        std::fputs(icvconv::usage_text("icvconv", icvconv::shown_name(dir)).c_str(), stdout);
        return finish_standard_output(0);
    }
    case icvconv::command::version:
        std::printf("icvconv (johab_iconv) %s\n", ICVCONV_VERSION);
        return finish_standard_output(0);
    case icvconv::command::list:
    case icvconv::command::convert:
        break;
    }
    const std::string module_dir =
        opts.module_dir ? *opts.module_dir
                        : icvconv::default_module_dir(ICVCONV_DEFAULT_MODULE_DIR,
                                                      ICVCONV_MODULE_DIR_FROM_EXECUTABLE);
    return opts.what == icvconv::command::list ? list_conversions(module_dir)
                                               : convert_inputs(opts, module_dir);
}
