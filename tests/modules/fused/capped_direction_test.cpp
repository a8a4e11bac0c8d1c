// A pair's module built capped at each width, loaded by path as a host
// loads it: each holds the widths up to its cap, installs the widest this
// processor runs, and converts exactly as a handle with the character step
// alone, so that every width runs end to end on this machine. One set of
// cases over a direction trait, built once per pair (FUSED_DIRECTION).
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fused_directions.h"
#include "utf8_directions.h"
#include "width_table_checks.h"

namespace {

using width_check::capped_build;

#if defined(FUSED_DIRECTION_UCS2BE_JOHAP92)
using D = direction_check::ucs2_to_johab;
constexpr const char *PAIR = "ucs2be_johap92";
const std::vector<capped_build> CAPPED = width_check::capped_builds(UCS2BE_JOHAP92_CAPPED_MODULES);
#elif defined(FUSED_DIRECTION_JOHAP92_UTF8)
using D = direction_check::johab_to_utf8;
constexpr const char *PAIR = "johap92_utf8";
const std::vector<capped_build> CAPPED = width_check::capped_builds(JOHAP92_UTF8_CAPPED_MODULES);
#elif defined(FUSED_DIRECTION_UTF8_JOHAP92)
using D = direction_check::utf8_to_johab;
constexpr const char *PAIR = "utf8_johap92";
const std::vector<capped_build> CAPPED = width_check::capped_builds(UTF8_JOHAP92_CAPPED_MODULES);
#else
using D = direction_check::johab_to_ucs2;
constexpr const char *PAIR = "johap92_ucs2be";
const std::vector<capped_build> CAPPED = width_check::capped_builds(JOHAP92_UCS2BE_CAPPED_MODULES);
#endif

class CappedModule : public testing::TestWithParam<capped_build> {
protected:
    void SetUp() override {
        module_ = std::make_unique<width_check::capped_module>(GetParam(), PAIR);
        const fused_width &own = module_->table->rows[module_->table->count - 1];
        if (!width_check::processor_runs(own.isa)) GTEST_SKIP() << width_check::skip_reason(own);
    }
    std::unique_ptr<width_check::capped_module> module_;
};

TEST_P(CappedModule, HoldsTheWidthsUpToItsCap) {
    width_check::expect_rows(
        *module_->table,
        width_check::widths_up_to(width_check::widths_of(CAPPED), GetParam().width));
}

TEST_P(CappedModule, OpenInstallsTheWidestThisProcessorRuns) {
    width_check::expect_open_installs_widest(*module_->table, module_->api.open_attr,
                                             module_->api.close);
    width_check::expect_plain_call_follows_the_converter(module_->api.open_attr, module_->api.close,
                                                         module_->api.iconv);
}

// The handle's own converter against the character step of the same
// build, on generated text of every kind, in random pieces with random
// room, under several flag words, one-shot or not, with resets and flag
// changes (a session each, the seed's own word one each way).
TEST_P(CappedModule, ConvertsAsTheCharacterStep) {
    const std::span<const uint32_t> words = D::dir().flag_words;
    for (uint64_t seed = 1; seed <= D::CAPPED_SEEDS; ++seed) {
        const direction_check::bytes input = D::generated_text(seed, D::capped_pieces(seed));
        const uint32_t flag_words[] = {0u, ICV_ILLEGAL_REPLACE_HEX,
                                       ICV_STR_SKIP_NUL | ICV_ILLEGAL_REPLACE,
                                       words[seed % words.size()]};
        for (size_t k = 0; k < std::size(flag_words); ++k) {
            const uint32_t flags = flag_words[k];
            // The seed's own word under both kinds of handle, the others under one.
            const bool one_shot = (seed + flags) % 4 == 0;
            for (const bool kind : {one_shot, !one_shot}) {
                if (kind != one_shot && k + 1 != std::size(flag_words)) continue;
                session_check::session_setup setup;
                setup.module = &module_->api;
                setup.keep_installed = true;
                setup.flags = flags;
                setup.one_shot = kind;
                setup.seed = seed * 31 + flags;
                setup.requests_between_calls = seed % 3 != 0;
                const std::string d = session_check::run_session(D::dir(), input, setup);
                ASSERT_EQ(d, "") << "seed " << seed << ", flags " << flags
                                 << (setup.one_shot ? " one-shot" : "");
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Caps, CappedModule, testing::ValuesIn(CAPPED),
                         [](const testing::TestParamInfo<capped_build> &info) {
                             return info.param.width;
                         });

}  // namespace
