// Every width of the fused converter end to end, through modules built with
// the width as their cap and loaded by path as a host loads them: the handle
// that open gives converts exactly as one with the character step alone.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/fused_session.h"
#include "fused_text.h"
#include "tests/support/loaded_module.h"

namespace {

struct width {
    const char *name;
    const char *module_path;
    bool (*runs_here)();
};

void PrintTo(const width &w, std::ostream *os) { *os << w.name; }

#if defined(__x86_64__) || defined(__i386__)
const width WIDTHS[] = {
    {"scalar", ICV_FUSED_SCALAR_MODULE, [] { return true; }},
    {"ssse3", ICV_FUSED_SSSE3_MODULE,
     [] { return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt"); }},
    {"avx2", ICV_FUSED_AVX2_MODULE,
     [] { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt"); }},
};
#else
// Off x86 the vector widths do not exist; they are reported as skipped.
const width WIDTHS[] = {
    {"scalar", ICV_FUSED_SCALAR_MODULE, [] { return true; }},
    {"ssse3", "", [] { return false; }},
    {"avx2", "", [] { return false; }},
};
#endif

class CappedModule : public testing::TestWithParam<width> {
protected:
    void SetUp() override {
        if (!GetParam().runs_here())
            GTEST_SKIP() << "this processor does not run " << GetParam().name;
        module_ = std::make_unique<icvtest::loaded_module>(GetParam().module_path);
        entries_ = {reinterpret_cast<void *(*)(int, void *)>(module_->open_attr),
                    reinterpret_cast<decltype(entries_.iconv)>(module_->iconv),
                    reinterpret_cast<decltype(entries_.ctl)>(module_->ctl),
                    reinterpret_cast<decltype(entries_.close)>(module_->close)};
    }

    std::unique_ptr<icvtest::loaded_module> module_;
    fused_check::module_api entries_{};
};

TEST_P(CappedModule, OpenInstallsAFusedConverter) {
    void *h = module_->open();
    ASSERT_NE(h, reinterpret_cast<void *>(-1));
    EXPECT_NE(static_cast<conv_state *>(h)->fused_convert_fn, nullptr);
    module_->close(h);
}

// Generated text of every kind, in random pieces with random room, under
// several flag words, one-shot or not, with resets and flag changes.
TEST_P(CappedModule, ConvertsAsTheCharacterStep) {
    for (uint64_t seed = 1; seed <= 60; ++seed) {
        const fused_check::bytes input = fused_check::generated_text(seed, 20 + seed % 80);
        for (const uint32_t flags : {0u, unsigned{ICV_ILLEGAL_REPLACE_HEX},
                                     unsigned{ICV_STR_SKIP_NUL | ICV_ILLEGAL_REPLACE}}) {
            fused_check::session_setup setup;
            setup.module = &entries_;
            setup.keep_installed = true;
            setup.flags = flags;
            setup.one_shot = seed % 4 == 0;
            setup.seed = seed * 31 + flags;
            setup.requests_between_calls = seed % 3 != 0;
            const std::string d =
                fused_check::run_session(fused_check::johab_to_ucs2, input, setup);
            ASSERT_EQ(d, "") << "seed " << seed << ", flags " << flags;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, CappedModule, testing::ValuesIn(WIDTHS),
                         [](const testing::TestParamInfo<width> &info) {
                             return std::string(info.param.name);
                         });

}  // namespace
