// What the streaming tests of both directions hold a module to: each cut
// schedule gives what one call gives.
#ifndef PROOF_STREAM_CHECK_H
#define PROOF_STREAM_CHECK_H

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "stream_driver.h"

namespace proof {

inline size_t common_prefix(const bytes &a, const bytes &b) {
    size_t k = 0;
    while (k < a.size() && k < b.size() && a[k] == b[k]) ++k;
    return k;
}

inline std::string first_difference(const stream_outcome &got, const stream_outcome &want) {
    return "output differs from byte " + std::to_string(common_prefix(got.output, want.output)) +
           "; pieces: " + describe(got) + ", irreversible " + std::to_string(got.irreversible) +
           "; one call: " + describe(want) + ", irreversible " + std::to_string(want.irreversible);
}

// Each cut schedule, with room drawn from [1, max_room], against one call,
// on one handle.
inline void expect_same_as_one_call(const stream_direction &d, const module_entries &m, void *cd,
                                    const bytes &input,
                                    const std::vector<std::vector<size_t>> &schedules,
                                    size_t max_room, uint32_t seed) {
    const stream_outcome whole = convert_whole(d, m, cd, input);
    size_t differing = 0;
    for (size_t k = 0; k < schedules.size(); ++k) {
        room_source room(seed + uint32_t(k), 1, max_room);
        const std::vector<size_t> &cuts = schedules[k];
        const stream_outcome pieces = convert_stream(d, m, cd, input, cuts, room);
        if (same_as_one_call(d, pieces, whole)) continue;
        if (++differing <= 5) {
            std::string shown;
            for (size_t c = 0; c < cuts.size() && c < 12; ++c)
                shown += std::to_string(cuts[c]) + " ";
            ADD_FAILURE() << "cuts " << shown << "...: " << first_difference(pieces, whole);
        }
    }
    EXPECT_EQ(differing, 0u) << "of " << schedules.size() << " schedules";
}

// A streaming test over a module loaded by path and a flag word: the
// module, loaded afresh for each test, and a handle opened with the word.
// Source names the module (`name`, `path`); direction() says which
// direction it converts.
template <class Source>
class loaded_handle_test : public testing::TestWithParam<std::tuple<Source, uint32_t>> {
protected:
    void SetUp() override {
        module_ = std::make_unique<loaded_module>(source().path);
        ASSERT_TRUE(module_->loaded()) << module_->error();
        cd_ = m().open_attr(int(std::get<1>(this->GetParam())), nullptr);
        ASSERT_NE(cd_, failed_open());
    }
    void TearDown() override {
        if (cd_ != nullptr && cd_ != failed_open()) m().close(cd_);
    }
    static const Source &source() { return std::get<0>(loaded_handle_test::GetParam()); }
    const module_entries &m() const { return module_->entries(); }
    virtual const stream_direction &direction() const = 0;

    // Each cut schedule, with room drawn from [1, max_room], against one call.
    void expect_same_as_one_call(const bytes &input,
                                 const std::vector<std::vector<size_t>> &schedules, size_t max_room,
                                 uint32_t seed) {
        proof::expect_same_as_one_call(direction(), m(), cd_, input, schedules, max_room, seed);
    }

    std::unique_ptr<loaded_module> module_;
    void *cd_ = nullptr;
};

// "<source>_flags_<word in hex>", the name of a test over a source and a flag word.
struct source_and_flags_name {
    template <class Source>
    std::string operator()(const testing::TestParamInfo<std::tuple<Source, uint32_t>> &info) const {
        char name[64];
        std::snprintf(name, sizeof name, "%s_flags_%04X", std::get<0>(info.param).name,
                      unsigned(std::get<1>(info.param)));
        return name;
    }
};

}  // namespace proof

#endif
