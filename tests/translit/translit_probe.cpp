// translit_probe MODULE: loads the module UCS-2BE@JOHAP92 at MODULE as a host
// does, converts U+00E9 (e with acute, which Johab lacks) on a handle under
// the transliteration policy, and prints what it wrote in hexadecimal and
// the file of the transliteration library the handle loaded ("none" when it
// found none). Exit status 0 when the conversion succeeded, 1 otherwise.
#include <dlfcn.h>

#include <cstdio>

#include "generic_iconv/generic_iconv.h"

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
    using open_fn = conv_state *(*)(int, void *);
    using iconv_fn = size_t (*)(conv_state *, char **, size_t *, char **, size_t *);
    using close_fn = void (*)(conv_state *);
    const auto open = reinterpret_cast<open_fn>(dlsym(module, "_icv_open_attr"));
    const auto convert = reinterpret_cast<iconv_fn>(dlsym(module, "_icv_iconv"));
    const auto close = reinterpret_cast<close_fn>(dlsym(module, "_icv_close"));
    if (open == nullptr || convert == nullptr || close == nullptr) {
        std::fprintf(stderr, "translit_probe: %s lacks an entry\n", argv[1]);
        return 1;
    }
    conv_state *cd = open(ICV_NON_ID_TRANSLITERATE, nullptr);
    if (cd == reinterpret_cast<conv_state *>(-1)) {
        std::perror("translit_probe: _icv_open_attr");
        return 1;
    }
    char in[] = {0x00, static_cast<char>(0xE9)}, out[16];
    char *ip = in, *op = out;
    size_t il = sizeof in, ol = sizeof out;
    const size_t result = convert(cd, &ip, &il, &op, &ol);
    for (const char *p = out; p < op; ++p)
        std::printf("%s%02x", p == out ? "" : " ", static_cast<unsigned char>(*p));
    Dl_info library{};
    const bool found = cd->transliterate_fn != nullptr &&
                       dladdr(reinterpret_cast<void *>(cd->transliterate_fn), &library) != 0;
    std::printf("\n%s\n", found ? library.dli_fname : "none");
    close(cd);
    dlclose(module);
    return result == static_cast<size_t>(-1) || il != 0 ? 1 : 0;
}
