// Builds of a UTF-8 pair's module capped at each width, loaded by path as a
// host loads them: each installs the width it is capped at (when this
// processor runs it) and converts exactly as the character step does.
// Built twice, as utf8_fused_test.cpp is (UTF8_FUSED_FORWARD 1 or 0).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/utf8_session.h"
#include "utf8_pair_text.h"
#include "width_table_checks.h"

#if UTF8_FUSED_FORWARD
#define PAIR_NAME "johap92_utf8"
#define PAIR_CAPPED JOHAP92_UTF8_CAPPED_MODULES
#else
#define PAIR_NAME "utf8_johap92"
#define PAIR_CAPPED UTF8_JOHAP92_CAPPED_MODULES
#endif

namespace {

using width_check::capped_build;

const std::vector<capped_build> CAPPED = width_check::capped_builds(PAIR_CAPPED);
constexpr const session_check::direction &DIRECTION =
    UTF8_FUSED_FORWARD ? utf8_check::johab_to_utf8 : utf8_check::utf8_to_johab;

class Utf8CappedModule : public testing::TestWithParam<capped_build> {
protected:
    void SetUp() override {
        module_ = std::make_unique<width_check::capped_module>(GetParam(), PAIR_NAME);
        const fused_width &own = module_->table->rows[module_->table->count - 1];
        if (!width_check::processor_runs(own.isa)) GTEST_SKIP() << width_check::skip_reason(own);
    }
    std::unique_ptr<width_check::capped_module> module_;
};

TEST_P(Utf8CappedModule, HoldsTheWidthsUpToItsCap) {
    width_check::expect_rows(
        *module_->table,
        width_check::widths_up_to(width_check::widths_of(CAPPED), GetParam().width));
}

TEST_P(Utf8CappedModule, OpenInstallsTheWidestThisProcessorRuns) {
    width_check::expect_open_installs_widest(*module_->table, module_->api.open_attr,
                                             module_->api.close);
}

// The handle's own converter against the character step of the same build,
// on generated text long enough for the vector blocks, streamed with random
// room, resets and flag changes.
TEST_P(Utf8CappedModule, ConvertsAsTheCharacterStep) {
    for (uint64_t seed = 1; seed <= 30; ++seed) {
        const pair_bytes input = generated_text(seed, 40 + seed * 9);
        for (const bool one_shot : {false, true}) {
            utf8_check::session_setup setup;
            setup.module = &module_->api;
            setup.keep_installed = true;
            setup.flags = utf8_check::FLAG_WORDS[seed % utf8_check::FLAG_WORD_COUNT];
            setup.one_shot = one_shot;
            setup.seed = seed;
            const std::string d = utf8_check::run_session(DIRECTION, input, setup);
            ASSERT_EQ(d, "") << "seed " << seed << (one_shot ? " one-shot" : "");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Caps, Utf8CappedModule, testing::ValuesIn(CAPPED),
                         [](const testing::TestParamInfo<capped_build> &info) {
                             return info.param.width;
                         });

}  // namespace
