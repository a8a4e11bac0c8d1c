// The host's entries forward to the loaded module, keep it loaded while
// handles use it, and the C++ converter owns its handle.
#include <dlfcn.h>

#include <cerrno>
#include <functional>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>
#include <icv/icv_host.hpp>

#include "fake_module.h"
#include "host_test_support.h"

namespace {

using hosttest::scratch_module_dir;

class FakeModule : public ::testing::Test {
protected:
    FakeModule() : path_(dir_.add_module("fake_plain", "FAKE@COPY.so")) {}

    icv::converter open(int flags = 0) {
        return icv::converter::open("COPY", "FAKE", flags, dir_.c_str());
    }

    bool loaded() const {
        // RTLD_NOLOAD yields a handle only if the file is already loaded. A hit also takes a
        // reference, so without the dlclose the probe itself would keep the module loaded and
        // later checks for unloading would fail.
        void *h = dlopen(path_.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (h) dlclose(h);
        return h != nullptr;
    }

    static int live_handles(icv::converter &conv) {
        // Starts at -1, which no real count can equal, so a refused request cannot pass for an
        // answer.
        int n = -1;
        EXPECT_EQ(conv.control(FAKE_REQ_LIVE_HANDLES, n), 0);
        return n;
    }

    // Must stay declared before path_: members are built in this order, and the constructor copies
    // the module into dir_ to obtain path_.
    scratch_module_dir dir_;
    std::string path_;
};

TEST_F(FakeModule, OpenPassesTheFlagWordAndControlRequestsReachTheHandle) {
    // The word has bits in both of its bytes, so cutting it down to 0x04 on the way would show.
    icv::converter conv = open(0x8004);
    int flags = 0;
    ASSERT_EQ(conv.control(ICV_REQ_GET_FLAGS, flags), 0);
    EXPECT_EQ(flags, 0x8004);
    int new_flags = ICV_ILLEGAL_DISCARD;
    ASSERT_EQ(conv.control(ICV_REQ_SET_FLAGS, new_flags), 0);
    // Reading back exactly the new word shows that setting replaces the old flags instead of
    // adding to them.
    ASSERT_EQ(conv.control(ICV_REQ_GET_FLAGS, flags), 0);
    EXPECT_EQ(flags, ICV_ILLEGAL_DISCARD);

    // Cleared first so that ENOTSUP must come from this call and not from an earlier one.
    errno = 0;
    EXPECT_EQ(conv.control(9999, flags), -1);
    EXPECT_EQ(errno, ENOTSUP);
}

TEST_F(FakeModule, ConversionCallAdvancesTheCallersValues) {
    icv::converter conv = open();
    char input[] = "hello";
    char output[3];
    char *in = input, *out = output;
    // Five bytes meet room for three: "hel" is written, 5 - 3 = 2 bytes stay unread, no room is
    // left, and the call fails with E2BIG although it made progress.
    size_t inleft = 5, outleft = sizeof output;
    errno = 0;
    EXPECT_EQ(conv.convert(&in, &inleft, &out, &outleft), icv::converter::failed);
    EXPECT_EQ(errno, E2BIG);
    EXPECT_EQ(inleft, 2u);
    EXPECT_EQ(outleft, 0u);
    // The buffer is full and has no terminating NUL, hence the explicit length.
    EXPECT_EQ(std::string(output, 3), "hel");
}

// The stand-in dereferences whatever it is given, so a null argument that
// slipped past the host would crash here rather than return.
TEST_F(FakeModule, NullArgumentsAreRefusedInsteadOfReachingTheModule) {
    icv::converter conv = open();
    // Borrowed only: conv remains the owner and closes the handle, so the C entries can be called
    // directly without a close here.
    icv_host_conv *cv = conv.native_handle();
    char in_byte = 'x', out_byte = 0;
    char *in = &in_byte, *out = &out_byte, *no_buffer = nullptr;
    size_t inleft = 1, outleft = 1;
    int value = 0;
    constexpr long long failed = -1;
    // The lambdas capture by reference, so all rows work on the same pointers and counts, and a
    // row that moved one would disturb those after it.
    const struct {
        const char *call;
        std::function<long long()> run;  // the result widened, -1 kept as -1
        long long result;
        int error;  // errno after a failure
    } cases[] = {
        {"iconv without handle",
         [&] { return icv_host_iconv(nullptr, &in, &inleft, &out, &outleft); }, failed, EBADF},
        {"iconv without inbytesleft",
         [&] { return icv_host_iconv(cv, &in, nullptr, &out, &outleft); }, failed, EINVAL},
        {"iconv without outbuf",
         [&] { return icv_host_iconv(cv, &in, &inleft, nullptr, &outleft); }, failed, EINVAL},
        {"iconv with a null *outbuf",
         [&] { return icv_host_iconv(cv, &in, &inleft, &no_buffer, &outleft); }, failed, EINVAL},
        {"iconv without outbytesleft",
         [&] { return icv_host_iconv(cv, &in, &inleft, &out, nullptr); }, failed, EINVAL},
        {"reset with output but no outbytesleft",
         [&] { return icv_host_iconv(cv, nullptr, nullptr, &out, nullptr); }, failed, EINVAL},
        {"reset without anything",
         [&] { return icv_host_iconv(cv, nullptr, nullptr, nullptr, nullptr); }, 0, 0},
        {"reset through a null *inbuf",
         [&] { return icv_host_iconv(cv, &no_buffer, nullptr, &no_buffer, nullptr); }, 0, 0},
        {"iconvctl without handle",
         [&] { return icv_host_iconvctl(nullptr, ICV_REQ_GET_FLAGS, &value); }, failed, EBADF},
        {"iconvctl without argument",
         [&] { return icv_host_iconvctl(cv, ICV_REQ_GET_FLAGS, nullptr); }, failed, EINVAL},
        {"iconvstr without handle",
         [&] { return icv_host_iconvstr(nullptr, in, &inleft, out, &outleft, 0); }, failed, EBADF},
        {"iconvstr without input",
         [&] { return icv_host_iconvstr(cv, nullptr, &inleft, out, &outleft, 0); }, failed, EINVAL},
        {"iconvstr without inlen",
         [&] { return icv_host_iconvstr(cv, in, nullptr, out, &outleft, 0); }, failed, EINVAL},
        {"iconvstr without output",
         [&] { return icv_host_iconvstr(cv, in, &inleft, nullptr, &outleft, 0); }, failed, EINVAL},
        {"iconvstr without outlen",
         [&] { return icv_host_iconvstr(cv, in, &inleft, out, nullptr, 0); }, failed, EINVAL},
    };
    for (const auto &c : cases) {
        errno = 0;
        EXPECT_EQ(c.run(), c.result) << c.call;
        // Rows expecting 0 leave errno unexamined, so their error value plays no part.
        if (c.result == failed) {
            EXPECT_EQ(errno, c.error) << c.call;
        }
        // Holds for refused calls and for resets alike: neither may consume input, use up room or
        // write the output byte.
        EXPECT_EQ(inleft, 1u) << c.call;
        EXPECT_EQ(outleft, 1u) << c.call;
        EXPECT_EQ(out_byte, 0) << c.call;
    }
    // The handle still works after all of that.
    EXPECT_EQ(icv_host_iconv(cv, &in, &inleft, &out, &outleft), 0u);
    EXPECT_EQ(out_byte, 'x');

    // A null handle is accepted here without a crash; tests that close the result of a failed open
    // rely on this.
    icv_host_close(nullptr);
    EXPECT_EQ(icv_host_module_path(nullptr), nullptr);
}

TEST_F(FakeModule, OneShotConversionGetsTheCallersFlags) {
    icv::converter conv = open(ICV_ILLEGAL_DISCARD);
    char input[] = "abc";
    // Zero-filled so that EXPECT_STREQ finds a terminator: the count drops only from 8 to 5, for
    // the three letters.
    char output[8] = {};
    size_t inleft = 3, outleft = sizeof output;
    EXPECT_EQ(conv.convert_string(input, &inleft, output, &outleft, 3), 3u);
    EXPECT_EQ(inleft, 0u);
    EXPECT_EQ(outleft, sizeof output - 3);
    EXPECT_STREQ(output, "abc");
}

TEST_F(FakeModule, ModuleIsLoadedOnceWhileHandlesUseItAndUnloadedAfter) {
    // The fixture has only copied the file so far, so the later positive answer must be the work
    // of open().
    EXPECT_FALSE(loaded());
    {
        icv::converter first = open();
        icv::converter second = open();
        EXPECT_TRUE(loaded());
        // Both handles count in one and the same copy of the module.
        EXPECT_EQ(live_handles(first), 2);
        EXPECT_EQ(live_handles(second), 2);
        // Assigning an empty converter closes the handle that second held. The count falls from 2
        // to 1, and the module has to stay loaded for first.
        second = icv::converter();
        EXPECT_EQ(live_handles(first), 1);
        EXPECT_TRUE(loaded());
    }
    // Leaving the block closed the last handle, and with it the module must go.
    EXPECT_FALSE(loaded());
    icv::converter again = open();
    EXPECT_EQ(live_handles(again), 1);
}

TEST_F(FakeModule, ConverterIsMoveOnlyAndClosesOnce) {
    // A copy would give one handle two owners and close it twice, so copying must not even
    // compile.
    static_assert(!std::is_copy_constructible_v<icv::converter>);
    static_assert(!std::is_copy_assignable_v<icv::converter>);
    static_assert(std::is_nothrow_move_constructible_v<icv::converter>);
    static_assert(std::is_nothrow_move_assignable_v<icv::converter>);

    icv::converter a = open();
    icv::converter b = std::move(a);
    // The source of a move tests false, and the count of 1 below shows that the handle changed
    // owner without a second one being opened.
    EXPECT_FALSE(a);
    ASSERT_TRUE(b);
    EXPECT_EQ(live_handles(b), 1);

    icv::converter c = open();
    EXPECT_EQ(live_handles(c), 2);
    c = std::move(b);  // closes the handle c had
    EXPECT_EQ(live_handles(c), 1);
    // The alias makes this a self-move without spelling out c = std::move(c), which compilers warn
    // about. An assignment that closed its own handle before taking the other's would lose the
    // handle here.
    icv::converter &same = c;
    c = std::move(same);
    ASSERT_TRUE(c);
    EXPECT_EQ(live_handles(c), 1);
}

TEST_F(FakeModule, OpenFailureThrowsWithTheReason) {
    try {
        icv::converter::open("COPY", "NOPE", 0, dir_.c_str());
        FAIL() << "opened a conversion that does not exist";
    } catch (const icv::open_error &e) {
        EXPECT_EQ(e.code(), ENOENT);
        // The message gives source before target, the reverse of the argument order.
        EXPECT_EQ(std::string(e.what()), "no conversion from NOPE to COPY in " + dir_.path());
    }
}

TEST_F(FakeModule, ConvertAllCollectsOutputBeyondOneChunkAndReportsWhereItStopped) {
    icv::converter conv = open();
    std::string text;
    // The letters repeat every 26 bytes, so a piece lost or doubled at a chunk boundary shows
    // unless its length is a multiple of 26.
    for (int i = 0; i < 10000; ++i) text += static_cast<char>('a' + i % 26);

    icv::conversion_result whole = conv.convert_all(text);
    EXPECT_TRUE(whole);
    EXPECT_EQ(whole.output, text);

    const struct {
        std::size_t at;
        char bad;
        int error;
    } cases[] = {{7000, '\xFF', EILSEQ}, {0, '\xFF', EILSEQ}, {10000, '\xFE', EINVAL}};
    for (const auto &c : cases) {
        std::string broken = text;
        // Offset 10000 is the end of the text, where there is no character to overwrite, so the
        // byte is appended.
        if (c.at == broken.size()) {
            broken += c.bad;
        } else {
            broken[c.at] = c.bad;
        }
        icv::conversion_result r = conv.convert_all(broken);
        EXPECT_FALSE(r);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.error_offset, c.at);
        // What was converted before the stop is kept: 7000 bytes for the first row, none for the
        // second. All rows share one converter, so a failure must not affect the next conversion.
        EXPECT_EQ(r.output, text.substr(0, c.at));
    }

    icv::conversion_result empty = conv.convert_all("");
    EXPECT_TRUE(empty);
    EXPECT_EQ(empty.output, "");
}

}  // namespace
