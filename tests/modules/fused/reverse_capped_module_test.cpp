// Builds of the module UCS-2BE@JOHAP92 capped at each instruction set,
// loaded by path as a host loads them: each installs the width it is capped
// at (when this processor runs it) and converts exactly as the character
// step does, so that every width runs end to end on this machine.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encodings/JOHAP92_table.h"
#include "reverse_text.h"
#include "tests/support/reverse_session.h"
#include "tests/support/reverse_widths.h"

namespace {

using reverse_check::width;

struct capped_module {
    void *dl = nullptr;
    reverse_check::module_api api;
    void *symbol(const char *name) const { return dl ? dlsym(dl, name) : nullptr; }
};

const char *path_of(const width &w) {
    const std::string name = w.name;
    return name == "scalar"  ? ICV_REVERSE_CAPPED_SCALAR
           : name == "ssse3" ? ICV_REVERSE_CAPPED_SSSE3
                             : ICV_REVERSE_CAPPED_AVX2;
}

class ReverseCappedModule : public testing::TestWithParam<width> {
protected:
    void SetUp() override {
        if (!GetParam().runs_here()) GTEST_SKIP() << reverse_check::skip_reason(GetParam());
        m_.dl = dlopen(path_of(GetParam()), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_.dl, nullptr) << dlerror();
        m_.api.open_attr = reinterpret_cast<void *(*)(int, void *)>(m_.symbol("_icv_open_attr"));
        m_.api.iconv = reinterpret_cast<decltype(m_.api.iconv)>(m_.symbol("_icv_iconv"));
        m_.api.close = reinterpret_cast<decltype(m_.api.close)>(m_.symbol("_icv_close"));
        m_.api.ctl = reinterpret_cast<decltype(m_.api.ctl)>(m_.symbol("_icv_iconvctl"));
        ASSERT_TRUE(m_.api.open_attr && m_.api.iconv && m_.api.close && m_.api.ctl);
    }
    void TearDown() override {
        if (m_.dl) dlclose(m_.dl);
    }
    capped_module m_;
};

TEST_P(ReverseCappedModule, InstallsTheWidthItIsCappedAt) {
    const std::string entry = std::string("ucs2be_johap92_fused_") + GetParam().name;
    void *const expected = m_.symbol(entry.c_str());
    ASSERT_NE(expected, nullptr) << entry;
    void *h = m_.api.open_attr(0, nullptr);
    ASSERT_NE(h, reinterpret_cast<void *>(-1));
    EXPECT_EQ(reinterpret_cast<void *>(static_cast<conv_state *>(h)->fused_convert_fn), expected);
    m_.api.close(static_cast<conv_state *>(h));
}

// A build holds no width above its cap.
TEST_P(ReverseCappedModule, HoldsNoWiderWidth) {
    bool above = false;
    for (const width &w : reverse_check::WIDTHS) {
        const std::string entry = std::string("ucs2be_johap92_fused_") + w.name;
        if (above) {
            EXPECT_EQ(m_.symbol(entry.c_str()), nullptr) << entry;
        }
        above = above || std::string(w.name) == GetParam().name;
    }
}

// The handle's own converter against the character step of the same
// build, on generated text, streamed with random room, resets and flag
// changes.
TEST_P(ReverseCappedModule, ConvertsAsTheCharacterStep) {
    std::vector<uint16_t> table;
    for (size_t k = 0; k < utf2njh_tbl_len; ++k)
        table.push_back(static_cast<uint16_t>(utf2njh_tbl[k].ucs4));
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        const reverse_check::bytes input =
            reverse_check::generated_text(seed, 20 + seed * 3, table);
        for (const bool one_shot : {false, true}) {
            reverse_check::session_setup setup;
            setup.module = &m_.api;
            setup.keep_installed = true;
            setup.flags = reverse_check::FLAG_WORDS[seed % reverse_check::FLAG_WORD_COUNT];
            setup.one_shot = one_shot;
            setup.seed = seed;
            const std::string d =
                reverse_check::run_session(reverse_check::ucs2_to_johab, input, setup);
            ASSERT_EQ(d, "") << "seed " << seed << (one_shot ? " one-shot" : "");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Caps, ReverseCappedModule, testing::ValuesIn(reverse_check::WIDTHS),
                         [](const testing::TestParamInfo<width> &info) {
                             return std::string(info.param.name);
                         });

}  // namespace
