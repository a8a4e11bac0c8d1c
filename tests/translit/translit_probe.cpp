// translit_probe MODULE: loads the module UCS-2BE@JOHAP92 at MODULE as a host
// does, converts U+00E9 (e with acute, which Johab lacks) on a handle under
// the transliteration policy, and prints what it wrote in hexadecimal and
// the file of the transliteration library the handle loaded ("none" when it
// found none). Exit status 0 when the conversion succeeded, 1 otherwise.
#include <dlfcn.h>

#include <cstdio>

#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/icv_entries.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: translit_probe MODULE\n");
        return 2;
    }
    void *module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        std::fprintf(stderr, "translit_probe: %s\n", dlerror());
        return 1;
    }
    const auto open =
        reinterpret_cast<icv_entry::open_attr_fn>(dlsym(module, icv_entry::OPEN_ATTR));
    const auto convert = reinterpret_cast<icv_entry::iconv_fn>(dlsym(module, icv_entry::ICONV));
    const auto close = reinterpret_cast<icv_entry::close_fn>(dlsym(module, icv_entry::CLOSE));
    if (open == nullptr || convert == nullptr || close == nullptr) {
        std::fprintf(stderr, "translit_probe: %s lacks an entry\n", argv[1]);
        return 1;
    }
    void *const handle = open(ICV_NON_ID_TRANSLITERATE, nullptr);
    if (handle == reinterpret_cast<void *>(-1)) {
        std::perror("translit_probe: _icv_open_attr");
        return 1;
    }
    char in[] = {0x00, static_cast<char>(0xE9)}, out[16];
    char *ip = in, *op = out;
    size_t il = sizeof in, ol = sizeof out;
    const size_t result = convert(handle, &ip, &il, &op, &ol);
    for (const char *p = out; p < op; ++p)
        std::printf("%s%02x", p == out ? "" : " ", static_cast<unsigned char>(*p));
    const conv_state *cd = static_cast<const conv_state *>(handle);
    Dl_info library{};
    const bool found = cd->transliterate_fn != nullptr &&
                       dladdr(reinterpret_cast<void *>(cd->transliterate_fn), &library) != 0;
    std::printf("\n%s\n", found ? library.dli_fname : "none");
    close(handle);
    dlclose(module);
    return result == static_cast<size_t>(-1) || il != 0 ? 1 : 0;
}
