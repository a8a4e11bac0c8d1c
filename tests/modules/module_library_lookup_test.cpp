// When and where the modules look for the transliteration library. A handle
// looks only when it first has a character to transliterate under the
// transliteration policy (set at open or later by a control request), and
// then once: first beside the module file (<module dir>/64/quillstep.so.1),
// then at the fixed path the module was built with. An open, a conversion
// without the policy or without such a character, a reset and a close make
// no look at all. The look is the engine's faccessat; this executable's own
// faccessat stands in front of the C library's and records every path of
// the library that it is asked about.
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "generic_iconv/generic_iconv.h"
#include "tests/support/loaded_module.h"

namespace {

std::mutex looks_mutex;
std::vector<std::string> looks_seen;

// The library's file name, as every place the engine looks at ends.
constexpr char LIBRARY_NAME[] = "quillstep.so.1";

bool names_the_library(const char *path) {
    const size_t len = std::strlen(path), name_len = sizeof LIBRARY_NAME - 1;
    return len >= name_len && std::strcmp(path + len - name_len, LIBRARY_NAME) == 0;
}

}  // namespace

extern "C" int faccessat(int dirfd, const char *path, int mode, int flags) {
    using faccessat_fn = int (*)(int, const char *, int, int);
    static const faccessat_fn next = reinterpret_cast<faccessat_fn>(dlsym(RTLD_NEXT, "faccessat"));
    if (names_the_library(path)) {
        std::lock_guard<std::mutex> lock(looks_mutex);
        looks_seen.emplace_back(path);
    }
    return next(dirfd, path, mode, flags);
}

namespace {

namespace fs = std::filesystem;
using icvtest::bytes;
using icvtest::call_result;
using icvtest::loaded_module;

std::vector<std::string> take_looks() {
    std::lock_guard<std::mutex> lock(looks_mutex);
    std::vector<std::string> seen;
    seen.swap(looks_seen);
    return seen;
}

std::string beside(const std::string &module_path) {
    return fs::path(module_path).parent_path().string() + "/64/" + LIBRARY_NAME;
}

// The places a module looks at, in order, until the first that has the library.
std::vector<std::string> places(const std::string &module_path, const char *fixed_path) {
    const std::string first = beside(module_path);
    if (access(first.c_str(), F_OK) == 0 || first == fixed_path) return {first};
    return {first, fixed_path};
}

// The path of the transliteration library whose function the handle holds.
std::string library_of(void *cd) {
    const auto fn = static_cast<conv_state *>(cd)->transliterate_fn;
    Dl_info where{};
    if (fn == nullptr || dladdr(reinterpret_cast<void *>(fn), &where) == 0) return "";
    return where.dli_fname;
}

bool library_loaded(const std::string &path) {
    void *dl = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (dl == nullptr) return false;
    dlclose(dl);
    return true;
}

const bytes E_ACUTE = {0x00, 0xE9};  // U+00E9, not in Johab
const bytes C_E_ACUTE_N_TILDE = {0x00, 0x63, 0x00, 0xE9, 0x00, 0xF1};

// ---- every module: no look without a character to transliterate ---------------

struct module_case {
    const char *name;
    const char *path;
    const char *fixed_path;  // the path it is built to fall back to
    bytes plain;             // converts without any policy: ASCII, Hangul, a symbol
    bytes illegal;           // illegal input for the illegal-input policies
    bytes non_identical;     // a character the target lacks; empty when the pair has none
};

void PrintTo(const module_case &c, std::ostream *os) { *os << c.name; }

const bytes FORWARD_PLAIN = icvtest::hex("41 88 61 D9 31");
const bytes FORWARD_ILLEGAL = icvtest::hex("41 D4 41 42");
const bytes REVERSE_PLAIN = icvtest::hex("00 41 AC 00 30 00");
const bytes REVERSE_ILLEGAL = icvtest::hex("00 41 D8 00 00 42");

const module_case MODULES[] = {
    {"forward", ICV_MODULE_PATH, ICV_DEFAULT_TRANSLIT_PATH, FORWARD_PLAIN, FORWARD_ILLEGAL, {}},
    {"forward_with_library",
     ICV_TRANSLIT_MODULE_PATH,
     QUILLSTEP_PATH,
     FORWARD_PLAIN,
     FORWARD_ILLEGAL,
     {}},
    {"reverse", ICV_REVERSE_MODULE_PATH, ICV_DEFAULT_TRANSLIT_PATH, REVERSE_PLAIN, REVERSE_ILLEGAL,
     E_ACUTE},
    {"reverse_with_library", ICV_REVERSE_TRANSLIT_MODULE_PATH, QUILLSTEP_PATH, REVERSE_PLAIN,
     REVERSE_ILLEGAL, E_ACUTE},
    {"reverse_without_library", ICV_REVERSE_NO_LIBRARY_MODULE_PATH, ICV_ABSENT_TRANSLIT_PATH,
     REVERSE_PLAIN, REVERSE_ILLEGAL, E_ACUTE},
};

class LibraryLookup : public testing::TestWithParam<module_case> {
protected:
    void SetUp() override {
        module_ = std::make_unique<loaded_module>(GetParam().path);
        take_looks();
    }
    // One handle's whole life: open with `flags`, a conversion of each
    // input, a reset, a close.
    void convert_on_one_handle(uint32_t flags, const std::vector<bytes> &inputs) {
        void *cd = module_->open_attr(static_cast<int>(flags), nullptr);
        ASSERT_NE(cd, reinterpret_cast<void *>(-1));
        for (const bytes &input : inputs) {
            const call_result r = icvtest::convert(*module_, cd, input, 64);
            EXPECT_EQ(r.in_consumed, input.size()) << "flags 0x" << std::hex << flags;
        }
        char out[8], *op = out;
        size_t left = sizeof out;
        EXPECT_EQ(module_->iconv(cd, nullptr, nullptr, &op, &left), 0u);
        module_->close(cd);
    }
    std::unique_ptr<loaded_module> module_;
};

TEST_P(LibraryLookup, OpenAndCloseNeverLook) {
    for (uint32_t flags : {0u, ICV_NON_ID_TRANSLITERATE, 0xFFFFFFFFu}) {
        void *cd = module_->open_attr(static_cast<int>(flags), nullptr);
        ASSERT_NE(cd, reinterpret_cast<void *>(-1));
        EXPECT_EQ(static_cast<conv_state *>(cd)->translit_handle, nullptr);
        module_->close(cd);
    }
    module_->close(module_->open());
    EXPECT_EQ(take_looks(), std::vector<std::string>{});
}

TEST_P(LibraryLookup, NoLookWithoutThePolicy) {
    const module_case &c = GetParam();
    constexpr uint32_t all_but_transliteration = 0xFFFFFFFFu & ~ICV_NON_ID_TRANSLITERATE;
    convert_on_one_handle(0, {c.plain, c.non_identical});
    for (uint32_t flags : {ICV_ILLEGAL_REPLACE | ICV_NON_ID_DISCARD, all_but_transliteration})
        convert_on_one_handle(flags, {c.plain, c.illegal, c.non_identical});
    EXPECT_EQ(take_looks(), std::vector<std::string>{});
}

// The policy set, but nothing the target lacks: plain text, illegal input
// under each illegal-input policy, escapes, and a character that the
// transliteration policy would reach but that has no UCS-4 text to give.
TEST_P(LibraryLookup, NoLookWithoutACharacterToTransliterate) {
    const module_case &c = GetParam();
    for (uint32_t extra : {0u, ICV_ILLEGAL_DISCARD, ICV_ILLEGAL_REPLACE, ICV_ILLEGAL_REPLACE_HEX})
        convert_on_one_handle(ICV_NON_ID_TRANSLITERATE | extra,
                              {c.plain, extra ? c.illegal : c.plain});
    // A character the target lacks, under a non-identical policy that wins.
    for (uint32_t winner : {ICV_NON_ID_DISCARD, ICV_NON_ID_REPLACE_HEX})
        convert_on_one_handle(ICV_NON_ID_TRANSLITERATE | winner, {c.non_identical});
    EXPECT_EQ(take_looks(), std::vector<std::string>{});
}

TEST_P(LibraryLookup, OneShotConversionNeverLooks) {
    // Every flag bit the caller may pass, transliteration's included: only
    // the two lowest reach the handle.
    for (const int flags : {0, static_cast<int>(ICV_STR_SKIP_NUL | ICV_ILLEGAL_REPLACE), -1}) {
        bytes in = GetParam().non_identical.empty() ? GetParam().plain : GetParam().non_identical;
        std::vector<char> out(32);
        size_t inlen = in.size(), outlen = out.size();
        module_->iconvstr(reinterpret_cast<char *>(in.data()), &inlen, out.data(), &outlen, flags);
        EXPECT_EQ(inlen, 0u);
    }
    EXPECT_EQ(take_looks(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Modules, LibraryLookup, testing::ValuesIn(MODULES),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- the reverse module: one look at the first character to transliterate -----

struct reverse_case {
    const char *name;
    const char *path;
    const char *fixed_path;
    const char *library;  // the library the handles load; empty for none
    const char *e_acute;  // what U+00E9 becomes under the policy
};

void PrintTo(const reverse_case &c, std::ostream *os) { *os << c.name; }

const reverse_case REVERSE_MODULES[] = {
    // In the build tree, beside the library of the same build.
    {"built", ICV_REVERSE_MODULE_PATH, ICV_DEFAULT_TRANSLIT_PATH, QUILLSTEP_PATH, "e"},
    // Elsewhere, built to fall back to that library.
    {"with_library", ICV_REVERSE_TRANSLIT_MODULE_PATH, QUILLSTEP_PATH, QUILLSTEP_PATH, "e"},
    // Elsewhere, with the library at neither place.
    {"without_library", ICV_REVERSE_NO_LIBRARY_MODULE_PATH, ICV_ABSENT_TRANSLIT_PATH, "", "?"},
};

class FirstTransliteration : public testing::TestWithParam<reverse_case> {
protected:
    void SetUp() override {
        module_ = std::make_unique<loaded_module>(GetParam().path);
        take_looks();
    }
    std::vector<std::string> places_looked_at() const {
        return places(GetParam().path, GetParam().fixed_path);
    }
    std::unique_ptr<loaded_module> module_;
};

TEST_P(FirstTransliteration, LooksOnceAtTheFirstCharacterAndNeverAgain) {
    const reverse_case &c = GetParam();
    void *cd = module_->open_attr(ICV_NON_ID_TRANSLITERATE, nullptr);
    ASSERT_NE(cd, reinterpret_cast<void *>(-1));
    call_result r = icvtest::convert(*module_, cd, icvtest::hex("00 63 00 61"), 16);
    EXPECT_EQ(take_looks(), std::vector<std::string>{}) << "plain text looked";

    r = icvtest::convert(*module_, cd, C_E_ACUTE_N_TILDE, 16);
    EXPECT_EQ(take_looks(), places_looked_at());
    EXPECT_EQ(r.result, 4u);
    EXPECT_EQ(r.error, 0) << "the look's own errors leak out of a successful call";
    const std::string expected = *c.library ? "cen" : "c??";
    EXPECT_EQ(std::string(r.output.begin(), r.output.end()), expected);
    EXPECT_EQ(library_of(cd), c.library);

    for (int call = 0; call < 3; ++call) {
        r = icvtest::convert(*module_, cd, C_E_ACUTE_N_TILDE, 16);
        EXPECT_EQ(std::string(r.output.begin(), r.output.end()), expected);
    }
    char out[8], *op = out;
    size_t left = sizeof out;
    module_->iconv(cd, nullptr, nullptr, &op, &left);
    r = icvtest::convert(*module_, cd, E_ACUTE, 16);
    EXPECT_EQ(std::string(r.output.begin(), r.output.end()), c.e_acute);
    EXPECT_EQ(take_looks(), std::vector<std::string>{}) << "looked again";
    module_->close(cd);

    // Once per handle: the next handle looks for itself.
    void *next = module_->open_attr(ICV_NON_ID_TRANSLITERATE, nullptr);
    icvtest::convert(*module_, next, E_ACUTE, 16);
    EXPECT_EQ(take_looks(), places_looked_at());
    module_->close(next);
}

TEST_P(FirstTransliteration, PolicySwitchedOnByControlRequestLooksThen) {
    const reverse_case &c = GetParam();
    void *cd = module_->open();
    ASSERT_NE(cd, reinterpret_cast<void *>(-1));
    call_result r = icvtest::convert(*module_, cd, E_ACUTE, 16);
    EXPECT_EQ(r.output, bytes{'?'});
    EXPECT_EQ(take_looks(), std::vector<std::string>{});

    int on = 1;
    ASSERT_EQ(module_->ctl(cd, ICV_REQ_SET_TRANSLITERATE, &on), 0);
    EXPECT_EQ(take_looks(), std::vector<std::string>{}) << "the request itself looked";
    r = icvtest::convert(*module_, cd, E_ACUTE, 16);
    EXPECT_EQ(std::string(r.output.begin(), r.output.end()), c.e_acute);
    EXPECT_EQ(take_looks(), places_looked_at());

    // Off and on again, by either request: the handle keeps what it found.
    int off = 0, flags = static_cast<int>(ICV_NON_ID_TRANSLITERATE | ICV_ILLEGAL_REPLACE);
    ASSERT_EQ(module_->ctl(cd, ICV_REQ_SET_TRANSLITERATE, &off), 0);
    EXPECT_EQ(icvtest::convert(*module_, cd, E_ACUTE, 16).output, bytes{'?'});
    ASSERT_EQ(module_->ctl(cd, ICV_REQ_SET_FLAGS, &flags), 0);
    r = icvtest::convert(*module_, cd, E_ACUTE, 16);
    EXPECT_EQ(std::string(r.output.begin(), r.output.end()), c.e_acute);
    EXPECT_EQ(take_looks(), std::vector<std::string>{});
    module_->close(cd);
}

// The call that looks runs out of room for the transliteration (the euro
// sign becomes "EUR"): the character waits, and the next call writes it
// without looking again.
TEST_P(FirstTransliteration, LookInACallThatRunsOutOfRoom) {
    const bool has_library = *GetParam().library != '\0';
    void *cd = module_->open_attr(ICV_NON_ID_TRANSLITERATE, nullptr);
    ASSERT_NE(cd, reinterpret_cast<void *>(-1));
    const bytes euro = {0x20, 0xAC};
    call_result r = icvtest::convert(*module_, cd, euro, 1);
    EXPECT_EQ(take_looks(), places_looked_at());
    if (has_library) {
        EXPECT_EQ(r.result, icvtest::kCallFailed);
        EXPECT_EQ(r.error, E2BIG);
        EXPECT_EQ(r.in_consumed, 0u);
        r = icvtest::convert(*module_, cd, euro, 8);
        EXPECT_EQ(std::string(r.output.begin(), r.output.end()), "EUR");
    } else {
        EXPECT_EQ(r.output, bytes{'?'});
    }
    EXPECT_EQ(r.result, 2u);
    EXPECT_EQ(take_looks(), std::vector<std::string>{});
    module_->close(cd);
}

// A handle holds the library from its first transliteration until its close.
TEST_P(FirstTransliteration, HandleHoldsTheLibraryUntilItCloses) {
    const reverse_case &c = GetParam();
    if (*c.library == '\0') GTEST_SKIP() << "no library for this module";
    ASSERT_FALSE(library_loaded(c.library)) << "loaded by someone else in this process";
    void *first = module_->open_attr(ICV_NON_ID_TRANSLITERATE, nullptr);
    void *second = module_->open_attr(ICV_NON_ID_TRANSLITERATE, nullptr);
    EXPECT_FALSE(library_loaded(c.library)) << "loaded at open";
    icvtest::convert(*module_, first, E_ACUTE, 16);
    icvtest::convert(*module_, second, E_ACUTE, 16);
    EXPECT_TRUE(library_loaded(c.library));
    module_->close(second);
    EXPECT_TRUE(library_loaded(c.library));
    module_->close(first);
    EXPECT_FALSE(library_loaded(c.library));
}

INSTANTIATE_TEST_SUITE_P(Reverse, FirstTransliteration, testing::ValuesIn(REVERSE_MODULES),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- a module copied elsewhere -------------------------------------------------

// The built reverse module copied into a directory of its own, with the
// library beside it, a file there that is no library, or nothing.
class CopiedModule : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/icv_lookup_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        module_path_ = dir_ + "/UCS-2BE@JOHAP92.so";
        fs::copy_file(ICV_REVERSE_MODULE_PATH, module_path_);
        fs::create_directory(dir_ + "/64");
        take_looks();
    }
    void TearDown() override {
        module_.reset();
        fs::remove_all(dir_);
    }
    void load() { module_ = std::make_unique<loaded_module>(module_path_); }
    // U+00E9 on a new handle under the policy; the handle's library into `library`.
    std::string transliterate_e_acute(std::string &library) {
        void *cd = module_->open_attr(ICV_NON_ID_TRANSLITERATE, nullptr);
        const call_result r = icvtest::convert(*module_, cd, E_ACUTE, 8);
        EXPECT_EQ(r.result, 2u);
        EXPECT_EQ(r.error, 0);
        library = library_of(cd);
        module_->close(cd);
        return std::string(r.output.begin(), r.output.end());
    }
    std::string dir_, module_path_;
    std::unique_ptr<loaded_module> module_;
};

TEST_F(CopiedModule, FindsTheLibraryCopiedBesideIt) {
    fs::copy_file(QUILLSTEP_PATH, dir_ + "/64/" + LIBRARY_NAME);
    load();
    std::string library;
    EXPECT_EQ(transliterate_e_acute(library), "e");
    EXPECT_EQ(library, dir_ + "/64/" + LIBRARY_NAME);
    EXPECT_EQ(take_looks(), std::vector<std::string>{dir_ + "/64/" + LIBRARY_NAME});
}

// Without a library beside it, the module falls back to the fixed path:
// "?" on a machine without the library there, its transliteration with it.
TEST_F(CopiedModule, WithoutTheLibraryBesideItFallsBackToTheFixedPath) {
    load();
    std::string library;
    const std::string output = transliterate_e_acute(library);
    EXPECT_EQ(take_looks(),
              (std::vector<std::string>{dir_ + "/64/" + LIBRARY_NAME, ICV_DEFAULT_TRANSLIT_PATH}));
    if (access(ICV_DEFAULT_TRANSLIT_PATH, F_OK) == 0) {
        EXPECT_EQ(library, ICV_DEFAULT_TRANSLIT_PATH);
        EXPECT_EQ(output, "e");
    } else {
        EXPECT_EQ(library, "");
        EXPECT_EQ(output, "?");
    }
}

// A file beside the module that the loader refuses is passed over, and the
// loader's complaint about it does not wait for the host's next dlerror().
TEST_F(CopiedModule, FileBesideItThatIsNoLibraryIsPassedOver) {
    std::ofstream(dir_ + "/64/" + LIBRARY_NAME) << "not a shared object\n";
    load();
    dlerror();
    std::string library;
    const std::string output = transliterate_e_acute(library);
    EXPECT_EQ(dlerror(), nullptr);
    EXPECT_EQ(take_looks(),
              (std::vector<std::string>{dir_ + "/64/" + LIBRARY_NAME, ICV_DEFAULT_TRANSLIT_PATH}));
    EXPECT_NE(library, dir_ + "/64/" + LIBRARY_NAME);
    if (access(ICV_DEFAULT_TRANSLIT_PATH, F_OK) != 0) {
        EXPECT_EQ(output, "?");
    }
}

}  // namespace
