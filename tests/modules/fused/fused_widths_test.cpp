// Every width of the fused converter end to end, through modules built with
// the width as their cap and loaded by path as a host loads them: each holds
// the widths up to its cap, installs the widest this processor runs, and
// converts exactly as one handle with the character step alone.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fused_text.h"
#include "tests/support/fused_session.h"
#include "width_table_checks.h"

namespace {

using width_check::capped_build;

const std::vector<capped_build> CAPPED = width_check::capped_builds(JOHAP92_UCS2BE_CAPPED_MODULES);

class CappedModule : public testing::TestWithParam<capped_build> {
protected:
    void SetUp() override {
        module_ = std::make_unique<width_check::capped_module>(GetParam(), "johap92_ucs2be");
        const fused_width &own = module_->table->rows[module_->table->count - 1];
        if (!width_check::processor_runs(own.isa)) GTEST_SKIP() << width_check::skip_reason(own);
        entries_ = module_->api;
    }

    std::unique_ptr<width_check::capped_module> module_;
    fused_check::module_api entries_{};
};

TEST_P(CappedModule, HoldsTheWidthsUpToItsCap) {
    width_check::expect_rows(
        *module_->table,
        width_check::widths_up_to(width_check::widths_of(CAPPED), GetParam().width));
}

TEST_P(CappedModule, OpenInstallsTheWidestThisProcessorRuns) {
    width_check::expect_open_installs_widest(*module_->table, entries_.open_attr, entries_.close);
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

INSTANTIATE_TEST_SUITE_P(Caps, CappedModule, testing::ValuesIn(CAPPED),
                         [](const testing::TestParamInfo<capped_build> &info) {
                             return info.param.width;
                         });

}  // namespace
