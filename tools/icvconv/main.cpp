// icvconv: converts files between character sets through conversion modules.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <icv/icv_host.hpp>

#include "conversion.h"
#include "default_module_dir.h"
#include "options.h"
#include "shown_name.h"
#include "standard_streams.h"

#if !defined(ICVCONV_DEFAULT_MODULE_DIR) || !defined(ICVCONV_VERSION)
#error "ICVCONV_DEFAULT_MODULE_DIR and ICVCONV_VERSION come from the build"
#endif
// Where the modules lie seen from the executable's directory, for a tool
// that is installed; empty for one that runs where it was built.
#ifndef ICVCONV_MODULE_DIR_FROM_EXECUTABLE
#define ICVCONV_MODULE_DIR_FROM_EXECUTABLE ""
#endif

namespace {

using icvconv::complain;
using icvconv::exit_failure;
using icvconv::exit_ok;
using icvconv::exit_usage;

// Ends a command whose whole result went to standard output through stdio.
// write_error: errno of a write that failed on the way, or 0.
int finish_standard_output(int write_error) {
    // Buffered output may meet a full disk only at this flush. An error seen earlier is kept, as
    // it lies nearer the cause.
    if (std::fflush(stdout) != 0 && write_error == 0) write_error = errno;
    // The stream's error flag outlives the errno of the write that set it, so EIO stands in for
    // the lost code.
    if (write_error == 0 && std::ferror(stdout)) write_error = EIO;
    if (write_error == 0) return exit_ok;
    complain(std::string("cannot write standard output: ") + std::strerror(write_error));
    return exit_failure;
}

// Callback for icv_host_list. A failed print saves errno through context at once, before a later
// call can change it, and returns 1.
int print_conversion(const char *fromcode, const char *tocode, void *context) {
    int &write_error = *static_cast<int *>(context);
    if (std::printf("%s -> %s\n", fromcode, tocode) >= 0) return 0;
    write_error = errno;
    return 1;
}

int list_conversions(const std::string &module_dir) {
    icv_host_error err{};
    int write_error = 0;
    // Two failures are kept apart: a nonzero result is described by err, while a failed print
    // arrives in write_error and is reported as trouble with standard output.
    if (icv_host_list(module_dir.c_str(), print_conversion, &write_error, &err) != 0) {
        complain(err.message);
        return exit_failure;
    }
    return finish_standard_output(write_error);
}

}  // namespace

int main(int argc, char **argv) {
    // Comes before anything else because open takes the lowest free descriptor: with standard
    // output closed, a file opened later could become descriptor 1 and receive what is printed.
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

    // Help and version finish here, before a module directory is settled; help shows the default
    // one even when --module-dir was given.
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
    case icvconv::command::check:
    case icvconv::command::convert:
        break;
    }
    // Presence decides, not content: an empty --module-dir argument still counts as given.
    const std::string module_dir =
        opts.module_dir ? *opts.module_dir
                        : icvconv::default_module_dir(ICVCONV_DEFAULT_MODULE_DIR,
                                                      ICVCONV_MODULE_DIR_FROM_EXECUTABLE);
    switch (opts.what) {
    case icvconv::command::list:
        return list_conversions(module_dir);
    case icvconv::command::check: {
        // Standard output is flushed whatever the check found. A failed check outranks a failed
        // write, but a failed write alone still fails the run.
        const int status = icvconv::check_inputs(opts, module_dir);
        const int written = finish_standard_output(0);
        return status != exit_ok ? status : written;
    }
    // Only convert gets here, as help and version have returned above.
    default:
        return icvconv::convert_inputs(opts, module_dir);
    }
}
