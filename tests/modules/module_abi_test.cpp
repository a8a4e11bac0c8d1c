// The built module's binary interface: exactly the entry points and data a
// host may use, no run-time dependency beyond the C library, and assertions
// that stay active in the shipped build.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include "generic_iconv/generic_iconv.h"
#include "tests/support/run_command.h"
#include "tests/support/loaded_module.h"

namespace {

// Runs nm in its POSIX format, which puts the symbol name first on each line, so the text before
// the first space is the name. Collecting into a set removes repeats and makes the order of nm's
// output irrelevant.
std::set<std::string> defined_dynamic_symbols(const std::string &path) {
    std::istringstream lines(
        icvtest::run_command("nm -D --defined-only --format=posix '" + path + "'"));
    std::set<std::string> names;
    std::string line;
    while (std::getline(lines, line)) {
        std::string name = line.substr(0, line.find(' '));
        // A versioned symbol is listed as name@VERSION or name@@VERSION; cutting at the first '@'
        // leaves the bare name. Without an '@', find gives npos and substr keeps the whole name.
        names.insert(name.substr(0, name.find('@')));
    }
    return names;
}

// Every module has the same binary interface.
const char *const kModuleNames[] = {"JohabToUcs2", "Ucs2ToJohab", "JohabToUtf8", "Utf8ToJohab"};
class ModuleAbi : public ::testing::TestWithParam<const char *> {};

// The name generator indexes kModuleNames by parameter position, so the paths here and the names
// there must stay in the same order.
INSTANTIATE_TEST_SUITE_P(EveryModule, ModuleAbi,
                         ::testing::Values(ICV_MODULE_PATH, ICV_REVERSE_MODULE_PATH,
                                           ICV_UTF8_MODULE_PATH, ICV_UTF8_REVERSE_MODULE_PATH),
                         [](const auto &info) { return std::string(kModuleNames[info.index]); });

// The sets are compared for equality, so an extra exported symbol fails this test just as a
// missing one does.
TEST_P(ModuleAbi, ExportsExactlyTheEntriesAndData) {
    const std::set<std::string> expected = {
        "_icv_open",           "_icv_open_attr", "_icv_iconv",
        "_icv_close",          "_icv_iconvctl",  "_icv_iconvstr",
        "_generic_iconv_open", "_generic_iconv", "_generic_iconv_close",
        "_lib_version",        "johap92_desc",   "ucs2be_desc",
        "utf8_desc",           "njh2utf_tbl",    "utf2njh_tbl"};
    EXPECT_EQ(defined_dynamic_symbols(GetParam()), expected);
}

TEST_P(ModuleAbi, NeedsOnlyTheCLibrary) {
#ifdef ICV_SANITIZED_BUILD
    GTEST_SKIP() << "sanitizer runtimes add their own dependencies";
#endif
    std::istringstream lines(icvtest::run_command(std::string("readelf -d '") + GetParam() + "'"));
    std::set<std::string> needed;
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find("(NEEDED)") == std::string::npos) continue;
        // The library name stands between brackets: from "[libc.so.6]" this takes "libc.so.6".
        const size_t open = line.find('['), close = line.find(']');
        needed.insert(line.substr(open + 1, close - open - 1));
    }
    // Without this check, a readelf run that printed nothing would pass, because the loop below
    // would have nothing to test.
    ASSERT_FALSE(needed.empty());
    for (const std::string &lib : needed)
        EXPECT_TRUE(lib.rfind("libc.so", 0) == 0 || lib.rfind("libdl.so", 0) == 0) << lib;
}

// The static module is loaded on the first call and kept until the process exits, so the returned
// references stay valid for every test.
const encoding_desc &module_descriptor(const char *name) {
    static icvtest::loaded_module m(ICV_MODULE_PATH);
    return *static_cast<const encoding_desc *>(m.sym(name));
}

using ModuleAssertionsDeathTest = ::testing::Test;

TEST_F(ModuleAssertionsDeathTest, ReaderPreconditionAbortsWithItsExpression) {
    const encoding_desc &johap = module_descriptor("johap92_desc");
    inc_t inc;
    const unsigned char byte = 0x41;
    // Only the handle is null here; the input pointer and length are valid, so the first condition
    // is what fails.
    EXPECT_DEATH(johap.read_char(nullptr, &byte, 1, &inc),
                 "st != NULL && inbuf != NULL && inbytesleft != 0");
    const encoding_desc &ucs2 = module_descriptor("ucs2be_desc");
    conv_state st{};
    // Now the handle and pointer are valid and the length is 0. The pattern also wants the
    // function's name ahead of the expression.
    EXPECT_DEATH(ucs2.read_char(&st, &byte, 0, &inc),
                 "read_ucs2_char.*st != NULL && inbuf != NULL && inbytesleft != 0");
}

TEST_F(ModuleAssertionsDeathTest, UcsConverterNeedsAWholeValue) {
    const encoding_desc &ucs2 = module_descriptor("ucs2be_desc");
    const uint32_t value = 0x41;
    inc_t inc;
    // Two bytes are fewer than the four of an unsigned. The parentheses are escaped because the
    // expected text is a regular expression.
    EXPECT_DEATH(ucs2.ucs4_to_inc(&inc, &value, 2), "ucs4_len >= sizeof\\(unsigned\\)");
}

TEST_F(ModuleAssertionsDeathTest, ControlRequestNeedsHandleAndArgument) {
    static icvtest::loaded_module m(ICV_MODULE_PATH);
    int arg = 0;
    EXPECT_DEATH(m.ctl(nullptr, ICV_REQ_GET_FLAGS, &arg), "cd != NULL && arg != NULL");
}

}  // namespace
