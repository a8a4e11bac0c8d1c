// Converts its standard input from Johab to UCS-2BE with the installed host
// and its default module directory, which must be the one the package names.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>

#include <icv/icv_host.hpp>

int main() {
    if (std::strcmp(icv_host_default_module_dir(), PACKAGE_MODULE_DIR) != 0) {
        std::cerr << "host uses " << icv_host_default_module_dir() << ", package names "
                  << PACKAGE_MODULE_DIR << "\n";
        return 1;
    }
    std::string input{std::istreambuf_iterator<char>(std::cin), {}};
    try {
        icv::converter conv = icv::converter::open("UCS-2BE", "JOHAB");
        icv::conversion_result r = conv.convert_all(input);
        std::fwrite(r.output.data(), 1, r.output.size(), stdout);
        return r ? 0 : 1;
    } catch (const icv::open_error &e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
