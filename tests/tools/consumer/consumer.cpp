// Converts its standard input from Johab to UCS-2BE with the installed host
// and its default module directory, which must be the one the package names;
// names that directory on standard error.
#include <limits.h>
#include <stdlib.h>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include <icv/icv_host.hpp>

namespace {

std::string real_path(const char *path) {
    char real[PATH_MAX];
    return realpath(path, real) ? real : std::string("(not found) ") + path;
}

}  // namespace

int main() {
    const std::string host_dir = real_path(icv_host_default_module_dir());
    if (host_dir != real_path(PACKAGE_MODULE_DIR)) {
        std::cerr << "host uses " << icv_host_default_module_dir() << ", package names "
                  << PACKAGE_MODULE_DIR << "\n";
        return 1;
    }
    std::string input{std::istreambuf_iterator<char>(std::cin), {}};
    try {
        icv::converter conv = icv::converter::open("UCS-2BE", "JOHAB");
        icv::conversion_result r = conv.convert_all(input);
        std::fwrite(r.output.data(), 1, r.output.size(), stdout);
        std::cerr << icv_host_default_module_dir() << "\n";
        return r ? 0 : 1;
    } catch (const icv::open_error &e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
