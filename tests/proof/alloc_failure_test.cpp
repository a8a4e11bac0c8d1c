// Every allocation of every open entry fails in turn, in builds of both
// modules whose allocations go through counting wrappers: each failure gives
// -1 with ENOMEM, and every block handed out is given back.
#include <cerrno>
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "loaded_module.h"
#include "tests/support/johab_text.h"
#include "tests/support/ucs2_text.h"
#include "tests/support/utf8_text.h"

using icvtest::johab_text;
using icvtest::text_mix;
using icvtest::ucs2_mix;
using icvtest::ucs2_text;

namespace proof {
namespace {

// A fault-injection build and text of its source encoding: clean, and with
// everything that takes the policies' paths.
struct fault_build {
    const char *name;
    const char *path;
    bytes (*clean_text)();
    bytes (*rough_text)();
    long least_allocations;  // of an open: the handle, and the UCS-2 state where there is one
};

void PrintTo(const fault_build &b, std::ostream *os) { *os << b.name; }

const fault_build kBuilds[] = {
    {"johap92_ucs2be", JOHAP92_FAULT_MODULE_PATH, [] { return johab_text(4, 50, {}); },
     [] { return johab_text(5, 400, {.illegal = true, .escapes = true}); }, 2},
    {"ucs2be_johap92", UCS2BE_JOHAP92_FAULT_MODULE_PATH, [] { return ucs2_text(4, 50, {}); },
     [] { return ucs2_text(5, 400, {.byte_order_marks = true, .illegal = true, .escapes = true}); },
     2},
    {"johap92_utf8", JOHAP92_UTF8_FAULT_MODULE_PATH, [] { return johab_text(4, 50, {}); },
     [] { return johab_text(5, 400, {.illegal = true, .escapes = true}); }, 1},
    {"utf8_johap92", UTF8_JOHAP92_FAULT_MODULE_PATH,
     [] { return icvtest::utf8_from_ucs2(ucs2_text(4, 50, {}), 4, true); },
     [] {
         return icvtest::utf8_from_ucs2(
             ucs2_text(5, 400, {.byte_order_marks = true, .illegal = true, .escapes = true}), 5,
             true);
     },
     1},
};

class AllocationFailureTest : public ::testing::TestWithParam<fault_build> {
protected:
    void SetUp() override {
        ASSERT_TRUE(module_.loaded()) << module_.error();
        arm_ = reinterpret_cast<void (*)(long)>(module_.symbol("fault_alloc_arm"));
        attempts_ = reinterpret_cast<long (*)()>(module_.symbol("fault_alloc_attempts"));
        live_blocks_ = reinterpret_cast<long (*)()>(module_.symbol("fault_alloc_live_blocks"));
        ASSERT_TRUE(arm_ && attempts_ && live_blocks_) << "not the fault-injection build";
    }
    void TearDown() override {
        if (arm_) arm_(0);
    }

    // Runs the entry with the n-th allocation failing, for every n that the
    // entry reaches; `attempt` returns whether the entry succeeded and
    // releases whatever it got. Returns the entry's number of allocations.
    long fail_each_allocation(const char *entry, const std::function<bool()> &attempt) {
        const long live_before = live_blocks_();
        arm_(0);
        EXPECT_TRUE(attempt()) << entry << " fails without any failing allocation";
        const long allocations = attempts_();
        EXPECT_EQ(live_blocks_(), live_before) << entry << " leaks when it succeeds";
        for (long n = 1; n <= allocations; ++n) {
            arm_(n);
            errno = 0;
            EXPECT_FALSE(attempt()) << entry << " succeeded with allocation " << n << " failing";
            EXPECT_EQ(errno, ENOMEM) << entry << ", allocation " << n << " failing";
            EXPECT_EQ(live_blocks_(), live_before)
                << entry << " leaks when allocation " << n << " fails";
        }
        arm_(allocations + 1);
        EXPECT_TRUE(attempt()) << entry << " makes more allocations than it did the first time";
        arm_(0);
        return allocations;
    }

    const module_entries &m() const { return module_.entries(); }

    loaded_module module_{GetParam().path};
    void (*arm_)(long) = nullptr;
    long (*attempts_)() = nullptr;
    long (*live_blocks_)() = nullptr;
};

// The handle, and the UCS-2 private state where there is one.
TEST_P(AllocationFailureTest, Open) {
    const long allocations = fail_each_allocation("_icv_open", [&] {
        void *cd = m().open();
        if (cd == failed_open()) return false;
        m().close(cd);
        return true;
    });
    EXPECT_GE(allocations, GetParam().least_allocations);
}

TEST_P(AllocationFailureTest, OpenWithFlags) {
    const long allocations = fail_each_allocation("_icv_open_attr", [&] {
        void *cd = m().open_attr(int(ICV_ILLEGAL_REPLACE_HEX), nullptr);
        if (cd == failed_open()) return false;
        int flags = 0;
        EXPECT_EQ(m().ctl(cd, ICV_REQ_GET_FLAGS, &flags), 0);
        EXPECT_EQ(flags, int(ICV_ILLEGAL_REPLACE_HEX));
        m().close(cd);
        return true;
    });
    EXPECT_GE(allocations, GetParam().least_allocations);
}

// A failed open leaves the caller's lengths as they were.
TEST_P(AllocationFailureTest, OneShotConversion) {
    const bytes text = GetParam().clean_text();
    const long allocations = fail_each_allocation("_icv_iconvstr", [&] {
        std::vector<char> in(text.begin(), text.end());
        std::vector<char> out(text.size() * 2);
        size_t inlen = in.size(), outlen = out.size();
        const size_t result = m().iconvstr(in.data(), &inlen, out.data(), &outlen, 0);
        if (result == kFailed) {
            EXPECT_EQ(inlen, in.size());
            EXPECT_EQ(outlen, out.size());
            return false;
        }
        EXPECT_EQ(inlen, 0u);
        return true;
    });
    EXPECT_GE(allocations, GetParam().least_allocations);
}

TEST_P(AllocationFailureTest, ConversionsAndResetsNeverAllocate) {
    const uint32_t flags =
        ICV_ILLEGAL_RESTORE_HEX | ICV_ILLEGAL_REPLACE_HEX | ICV_NON_ID_REPLACE_HEX;
    void *cd = m().open_attr(int(flags), nullptr);
    ASSERT_NE(cd, failed_open());
    arm_(0);
    const bytes text = GetParam().rough_text();
    for (size_t room : {size_t(3), size_t(64), text.size() * 12}) {
        reset(m(), cd);
        convert_once(m(), cd, text, room);
        std::vector<char> out(64);
        char *outp = out.data();
        size_t outleft = out.size();
        m().iconv(cd, nullptr, nullptr, &outp, &outleft);
    }
    EXPECT_EQ(attempts_(), 0);
    m().close(cd);
}

INSTANTIATE_TEST_SUITE_P(Modules, AllocationFailureTest, ::testing::ValuesIn(kBuilds),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace proof
