// Builds of the module UCS-2BE@JOHAP92 capped at each instruction set,
// loaded by path as a host loads them: each installs the width it is capped
// at (when this processor runs it) and converts exactly as the character
// step does, so that every width runs end to end on this machine.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "encodings/JOHAP92_table.h"
#include "reverse_text.h"
#include "tests/support/reverse_session.h"
#include "width_table_checks.h"

namespace {

using width_check::capped_build;

const std::vector<capped_build> CAPPED = width_check::capped_builds(UCS2BE_JOHAP92_CAPPED_MODULES);

class ReverseCappedModule : public testing::TestWithParam<capped_build> {
protected:
    void SetUp() override {
        module_ = std::make_unique<width_check::capped_module>(GetParam(), "ucs2be_johap92");
        const fused_width &own = module_->table->rows[module_->table->count - 1];
        if (!width_check::processor_runs(own.isa)) GTEST_SKIP() << width_check::skip_reason(own);
    }
    std::unique_ptr<width_check::capped_module> module_;
};

TEST_P(ReverseCappedModule, HoldsTheWidthsUpToItsCap) {
    width_check::expect_rows(
        *module_->table,
        width_check::widths_up_to(width_check::widths_of(CAPPED), GetParam().width));
}

TEST_P(ReverseCappedModule, OpenInstallsTheWidestThisProcessorRuns) {
    width_check::expect_open_installs_widest(*module_->table, module_->api.open_attr,
                                             module_->api.close);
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
            setup.module = &module_->api;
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

INSTANTIATE_TEST_SUITE_P(Caps, ReverseCappedModule, testing::ValuesIn(CAPPED),
                         [](const testing::TestParamInfo<capped_build> &info) {
                             return info.param.width;
                         });

}  // namespace
