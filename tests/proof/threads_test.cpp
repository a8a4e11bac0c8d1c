// Sixteen threads at once, each with handles of its own: converting in
// pieces, resetting, opening and closing, and one-shot conversions, all
// checked against results computed on one thread beforehand. Every
// module: JOHAP92@UCS-2BE, UCS-2BE@JOHAP92, JOHAP92@UTF-8 and UTF-8@JOHAP92.
#include <dlfcn.h>

#include <atomic>
#include <latch>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "reverse_module.h"
#include "reverse_stream_driver.h"
#include "stream_driver.h"
#include "tests/support/johab_text.h"
#include "tests/support/ucs2_text.h"
#include "tests/support/utf8_text.h"
#include "utf8_stream_driver.h"

using icvtest::johab_text;
using icvtest::text_mix;
using icvtest::ucs2_mix;
using icvtest::ucs2_text;

namespace proof {
namespace {

constexpr int kThreads = 16;
constexpr int kRounds = 40;

// A text, the flag word to convert it with, and what that gives.
struct job {
    uint32_t flags;
    bytes text;
    bool cuts_between_units = false;  // pieces of whole UCS-2 code units only
    stream_outcome expected{};
};

struct one_shot {
    int flags;
    bytes text;
    size_t result;
    bytes output;
};

one_shot run_one_shot(const module_entries &m, int flags, const bytes &text) {
    std::vector<char> in(text.begin(), text.end());
    std::vector<char> out(text.size() * 2 + 16);
    size_t inlen = in.size(), outlen = out.size();
    one_shot s{flags, text, 0, {}};
    s.result = m.iconvstr(in.data(), &inlen, out.data(), &outlen, flags);
    s.output.assign(out.begin(), out.end() - std::ptrdiff_t(outlen));
    return s;
}

// One module build, the texts it converts and how a host drives it. The
// first job is clean text, converted the same way in one shot.
struct direction {
    const char *name;
    const char *module_path;
    std::vector<job> (*jobs)();
    const stream_direction &driver;
};

void PrintTo(const direction &d, std::ostream *os) { *os << d.name; }

std::vector<job> johab_jobs() {
    return {
        {0, johab_text(1, 800, {})},
        {ICV_ILLEGAL_REPLACE_HEX,
         johab_text(2, 800, {.illegal = true, .nul = true, .lone_lead_at_end = true})},
        {ICV_ILLEGAL_RESTORE_HEX | ICV_NON_ID_RESTORE_HEX | ICV_ILLEGAL_DISCARD,
         johab_text(3, 800, {.illegal = true, .escapes = true})},
    };
}

std::vector<job> ucs2_jobs() {
    return {
        {0, ucs2_text(1, 800, {.byte_order_marks = true})},
        {ICV_ILLEGAL_REPLACE_HEX | ICV_NON_ID_REPLACE_HEX,
         ucs2_text(2, 800,
                   {.byte_order_marks = true, .illegal = true, .nul = true, .odd_end = true})},
        {ICV_NON_ID_TRANSLITERATE | ICV_ILLEGAL_REPLACE, ucs2_text(4, 800, {.illegal = true})},
        {ICV_ILLEGAL_RESTORE_HEX | ICV_NON_ID_RESTORE_HEX | ICV_ILLEGAL_DISCARD |
             ICV_NON_ID_DISCARD,
         ucs2_text(3, 800, {.illegal = true, .escapes = true}), true},
    };
}

// The UCS-2 jobs' texts as UTF-8, with characters beyond U+FFFF, cut anywhere.
std::vector<job> utf8_jobs() {
    std::vector<job> jobs = ucs2_jobs();
    for (size_t k = 0; k < jobs.size(); ++k) {
        jobs[k].text = icvtest::utf8_from_ucs2(jobs[k].text, uint32_t(k), true);
        jobs[k].cuts_between_units = false;
    }
    return jobs;
}

class ThreadsTest : public ::testing::TestWithParam<direction> {
protected:
    void SetUp() override {
        module_ = std::make_unique<loaded_module>(GetParam().module_path);
        ASSERT_TRUE(module_->loaded()) << module_->error();
    }
    std::unique_ptr<loaded_module> module_;
};

TEST_P(ThreadsTest, HandlesOfTheirOwnGiveTheSameResultsAsOneThread) {
    const module_entries &m = module_->entries();
    const direction &d = GetParam();
    std::vector<job> jobs = d.jobs();
    for (job &j : jobs) {
        void *cd = m.open_attr(int(j.flags), nullptr);
        ASSERT_NE(cd, failed_open());
        j.expected = without_count(convert_whole(d.driver, m, cd, j.text));
        m.close(cd);
    }
    const std::vector<one_shot> one_shots = {
        run_one_shot(m, 0, jobs[0].text),
        run_one_shot(m, ICV_ILLEGAL_REPLACE | ICV_STR_SKIP_NUL, jobs[1].text),
    };
    // The clean text converts the same way through a handle and in one shot.
    ASSERT_EQ(one_shots[0].output, jobs[0].expected.output);

    std::atomic<int> failures{0};
    std::vector<std::string> first_failure(kThreads);
    std::latch start(kThreads);
    auto worker = [&](int id) {
        auto fail = [&](const std::string &what) {
            if (failures.fetch_add(1) < kThreads && first_failure[size_t(id)].empty())
                first_failure[size_t(id)] = what;
        };
        icvtest::random_source rng(uint64_t(1000 + id));
        std::vector<void *> handles;
        for (const job &j : jobs) handles.push_back(m.open_attr(int(j.flags), nullptr));
        start.arrive_and_wait();
        try {
            for (int round = 0; round < kRounds; ++round) {
                for (size_t k = 0; k < jobs.size(); ++k) {
                    room_source room(rng.next(), 1, 64);
                    auto cuts = random_cuts(rng, jobs[k].text.size(), 1 + size_t(rng.below(100)));
                    if (jobs[k].cuts_between_units)
                        std::erase_if(cuts, [](size_t at) { return at % 2 != 0; });
                    if (without_count(convert_stream(d.driver, m, handles[k], jobs[k].text, cuts,
                                                     room)) != jobs[k].expected)
                        fail("pieces of job " + std::to_string(k) + " in round " +
                             std::to_string(round));
                }
                for (const one_shot &s : one_shots) {
                    const one_shot again = run_one_shot(m, s.flags, s.text);
                    if (again.result != s.result || again.output != s.output)
                        fail("one-shot conversion");
                }
                // A handle opened and closed while the others run.
                void *extra = m.open();
                if (extra == failed_open())
                    fail("open");
                else
                    m.close(extra);
            }
        } catch (const std::exception &e) {
            fail(e.what());
        }
        for (void *cd : handles)
            if (cd != failed_open()) m.close(cd);
    };
    std::vector<std::thread> threads;
    for (int id = 0; id < kThreads; ++id) threads.emplace_back(worker, id);
    for (std::thread &t : threads) t.join();
    for (const std::string &what : first_failure)
        if (!what.empty()) ADD_FAILURE() << what;
    EXPECT_EQ(failures.load(), 0);
}

// The reverse builds load the transliteration library at a handle's first
// character to transliterate, so that its threads load and unload it too.
// (No character of the pairs from JOHAP92 is non-identical: their handles
// never do.)
TEST(ThreadsTestSetup, TransliterationLibraryIsLoadedByTheReverseBuilds) {
    const struct {
        const char *path;
        bytes e_acute;
    } builds[] = {{UCS2BE_JOHAP92_MODULE_PATH, {0x00, 0xE9}},
                  {UCS2BE_JOHAP92_TRANSLIT_MODULE_PATH, {0x00, 0xE9}},
                  {UTF8_JOHAP92_PATH, {0xC3, 0xA9}}};
    for (const auto &[path, e_acute_bytes] : builds) {
        loaded_module module(path);
        ASSERT_TRUE(module.loaded()) << module.error();
        void *cd = module.entries().open_attr(ICV_NON_ID_TRANSLITERATE, nullptr);
        ASSERT_NE(cd, failed_open());
        const call_outcome e_acute = convert_once(module.entries(), cd, e_acute_bytes, 8);
        EXPECT_EQ(e_acute.output, bytes{'e'}) << path;
        void *library = dlopen(QUILLSTEP_PATH, RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE(library, nullptr) << QUILLSTEP_PATH << " is not loaded by " << path;
        if (library != nullptr) dlclose(library);
        module.entries().close(cd);
    }
}

// Each module as built, and a build of it that loads the transliteration
// library, so that sixteen threads also load and unload it.
const direction kDirections[] = {
    {"built", JOHAP92_MODULE_PATH, johab_jobs, johab_to_ucs2},
    {"with_transliteration", JOHAP92_TRANSLIT_MODULE_PATH, johab_jobs, johab_to_ucs2},
    {"reverse_built", UCS2BE_JOHAP92_MODULE_PATH, ucs2_jobs, ucs2_to_johab},
    {"reverse_with_transliteration", UCS2BE_JOHAP92_TRANSLIT_MODULE_PATH, ucs2_jobs, ucs2_to_johab},
    {"utf8_built", JOHAP92_UTF8_PATH, johab_jobs, johab_to_utf8},
    {"utf8_reverse_built", UTF8_JOHAP92_PATH, utf8_jobs, utf8_to_johab},
};

INSTANTIATE_TEST_SUITE_P(Modules, ThreadsTest, ::testing::ValuesIn(kDirections),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace proof
