// The host with the module built by this project: Johab in, UCS-2BE out.
#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <icv/icv_host.hpp>

namespace {

// Runs the real Johab module through the host and the C++ converter, comparing output, errors and
// offsets with bytes written out in the tests. The fixture looks for the module file first and
// skips the test if it is absent. Otherwise open() gives a converter on the build's module
// directory, and convert_all() does the work, at the end on several threads with a handle each.
class JohabModule : public ::testing::Test {
protected:
    void SetUp() override {
        // The file is named after JOHAP92 although open() asks for JOHAB, which the host takes for
        // the same charset.
        if (!std::filesystem::exists(std::string(REAL_MODULE_DIR) + "/JOHAP92@UCS-2BE.so")) {
            GTEST_SKIP() << "module not built in " << REAL_MODULE_DIR;
        }
    }

    static icv::converter open(int flags = 0) {
        return icv::converter::open("UCS-2BE", "JOHAB", flags, REAL_MODULE_DIR);
    }
};

TEST_F(JohabModule, ConvertsThroughTheHost) {
    // UCS-2 text contains zero bytes, so those literals need an explicit length or the string
    // would end at the first one. The last row joins the others: 1 + 2 + 2 + 2 bytes in, four
    // units or 8 bytes out.
    const struct {
        std::string johab;
        std::string ucs2;
    } cases[] = {
        {"A", std::string("\x00\x41", 2)},
        {"\x88\x61", std::string("\xAC\x00", 2)},
        {"\xD9\x31", std::string("\x30\x00", 2)},
        {"\xD3\xBD", "\xD7\xA3"},
        {"A\x88\x61\xD9\x31\xD3\xBD", std::string("\x00\x41\xAC\x00\x30\x00\xD7\xA3", 8)},
    };
    icv::converter conv = open();
    for (const auto &c : cases) {
        icv::conversion_result r = conv.convert_all(c.johab);
        EXPECT_TRUE(r) << r.error;
        EXPECT_EQ(r.output, c.ucs2);
    }
}

// The library finds the modules beside its own file: in the build tree that
// is the build's module directory, not the configured install location.
TEST_F(JohabModule, DefaultModuleDirIsTheOneBesideTheLibrary) {
    // Both sides are made canonical so that symbolic links or relative parts do not make one
    // directory look like two.
    EXPECT_EQ(std::filesystem::canonical(icv_host_default_module_dir()),
              std::filesystem::canonical(REAL_MODULE_DIR));
    icv::converter conv = icv::converter::open("UCS-2BE", "JOHAB");
    icv::conversion_result r = conv.convert_all("\x88\x61");
    EXPECT_TRUE(r) << r.error;
    EXPECT_EQ(r.output, std::string("\xAC\x00", 2));
}

TEST_F(JohabModule, ReportsTheOffsetOfBadInput) {
    icv::converter conv = open();
    // Offsets count input bytes, not characters: in the last row one two-byte character precedes
    // the lone lead byte, giving 2. The first literal is split because B is a hex digit and would
    // otherwise be read as part of the \x41 escape.
    const struct {
        std::string johab;
        int error;
        std::size_t offset;
        std::string output;
    } cases[] = {
        {"A\xD4\x41"
         "B",
         EILSEQ, 1, std::string("\x00\x41", 2)},
        {"AB\x88", EINVAL, 2, std::string("\x00\x41\x00\x42", 4)},
        {"\x88\x61\x88", EINVAL, 2, std::string("\xAC\x00", 2)},
    };
    for (const auto &c : cases) {
        icv::conversion_result r = conv.convert_all(c.johab);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.error_offset, c.offset);
        EXPECT_EQ(r.output, c.output);
    }
}

TEST_F(JohabModule, FlagsGivenAtOpenDecideAboutIllegalInput) {
    const std::string input =
        "A\xD4\x41"
        "B";
    const std::string a(std::string("\x00\x41", 2)), b(std::string("\x00\x42", 2));
    std::string escape;
    // Each character of the escape becomes a UCS-2BE unit with a zero high byte, so six characters
    // give 12 bytes.
    for (char c : std::string("IL--D4")) escape += std::string{'\0', c};
    // The stray lead byte D4 alone is illegal; the A after it is kept.
    const struct {
        int flags;
        std::string output;
    } cases[] = {
        {ICV_ILLEGAL_DISCARD, a + a + b},
        {ICV_ILLEGAL_REPLACE, a + std::string("\x00?", 2) + a + b},
        {ICV_ILLEGAL_REPLACE_HEX, a + escape + a + b},
    };
    for (const auto &c : cases) {
        icv::conversion_result r = open(c.flags).convert_all(input);
        EXPECT_TRUE(r) << c.flags;
        EXPECT_EQ(r.output, c.output) << c.flags;
    }
}

TEST_F(JohabModule, DistinctHandlesConvertOnDifferentThreadsAtOnce) {
    std::string johab, expected;
    for (int i = 0; i < 20000; ++i) {
        // Five bytes in and six out per round, so 100,000 bytes become 120,000.
        johab += "A\x88\x61\xD3\xBD";
        expected += std::string("\x00\x41\xAC\x00\xD7\xA3", 6);
    }
    constexpr int thread_count = 4;
    // Starts at -1 so that a thread that never stored its result also fails the comparison. Each
    // thread writes only its own element, so no lock is needed.
    std::vector<int> mismatches(thread_count, -1);
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t) {
        // t is captured by value because the loop goes on changing it; the rest can be references,
        // as the threads are joined before those variables go away.
        threads.emplace_back([&, t] {
            // Opened inside the thread, so opening and closing overlap too, not just converting.
            icv::converter conv = open();
            int bad = 0;
            for (int round = 0; round < 10; ++round) {
                icv::conversion_result r = conv.convert_all(johab);
                if (!r || r.output != expected) ++bad;
            }
            mismatches[t] = bad;
        });
    }
    for (auto &th : threads) th.join();
    EXPECT_EQ(mismatches, std::vector<int>(thread_count, 0));
}

}  // namespace
