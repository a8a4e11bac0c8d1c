// The direct step from JOHAP92 to the C library's UTF-8 (the UTF-8 module as
// it is): iconv(3) takes it as one step, and it converts, stops and skips
// exactly as the step to UCS-2BE does, re-encoded. UTF-8 comes back through
// INTERNAL, where //TRANSLIT reaches the adapter.
#include <errno.h>
#include <gconv.h>
#include <iconv.h>
#include <string.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "iconv_call.h"

namespace {

using namespace gconvtest;

// The steps iconv_open chose, as "FROM>TO" joined by spaces.
std::string chain_of(const char *from, const char *to) {
    iconv_t cd = iconv_open(to, from);
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << from << " -> " << to << ": " << strerror(errno);
    if (cd == reinterpret_cast<iconv_t>(-1)) return "";
    const auto *info = reinterpret_cast<const __gconv_info *>(cd);
    std::string chain;
    for (size_t i = 0; i < info->__nsteps; ++i) {
        if (i != 0) chain += ' ';
        chain += std::string(info->__steps[i].__from_name) + ">" + info->__steps[i].__to_name;
    }
    iconv_close(cd);
    return chain;
}

TEST(Utf8Step, JohabToUtf8IsOneStepAndEveryOtherCharsetGoesThroughInternal) {
    EXPECT_EQ(chain_of("JOHAP92", "UTF-8"), "JOHAP92//>ISO-10646/UTF8/");
    EXPECT_EQ(chain_of("JOHAP92", "UTF-8//IGNORE"), "JOHAP92//>ISO-10646/UTF8/");
    EXPECT_EQ(chain_of("JOHAP92", "UCS-2BE"), "JOHAP92//>UNICODEBIG//");
    EXPECT_EQ(chain_of("JOHAP92", "UTF-16LE"), "JOHAP92//>INTERNAL INTERNAL>UTF-16LE//");
    // //TRANSLIT reaches only steps from INTERNAL: UTF-8 keeps the chain.
    EXPECT_EQ(chain_of("UTF-8", "JOHAP92"), "ISO-10646/UTF8/>INTERNAL INTERNAL>JOHAP92//");
    EXPECT_EQ(chain_of("UTF-8", "JOHAP92//TRANSLIT"),
              "ISO-10646/UTF8/>INTERNAL INTERNAL>JOHAP92//");
}

// One conversion reused for many inputs, each converted whole in one call
// and the conversion reset after it.
struct reused_conversion {
    iconv_t cd;
    reused_conversion(const char *from, const char *to) : cd(iconv_open(to, from)) {
        EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << from << " -> " << to;
    }
    ~reused_conversion() {
        if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
    outcome run(const bytes &input) {
        bytes in = input;
        unsigned char out[256];
        char *ip = reinterpret_cast<char *>(in.data()), *op = reinterpret_cast<char *>(out);
        size_t il = in.size(), ol = sizeof out;
        const size_t r = iconv(cd, &ip, &il, &op, &ol);
        const int error = r == failed ? errno : 0;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        return {r, error, in.size() - il, hex(bytes(out, out + (sizeof out - ol)))};
    }
};

// UCS-2BE output (hex) as UTF-8 (hex).
std::string utf8_of_ucs2(const std::string &ucs2_hex) {
    const bytes units = unhex(ucs2_hex);
    std::string utf8;
    for (size_t i = 0; i + 1 < units.size(); i += 2) utf8 += utf8_of(units[i] << 8 | units[i + 1]);
    return hex(bytes(utf8.begin(), utf8.end()));
}

void expect_same_as_ucs2_step(const outcome &utf8, const outcome &ucs2, const std::string &what) {
    EXPECT_EQ(utf8.result, ucs2.result) << what;
    EXPECT_EQ(utf8.error, ucs2.error) << what;
    EXPECT_EQ(utf8.consumed, ucs2.consumed) << what;
    EXPECT_EQ(utf8.out, utf8_of_ucs2(ucs2.out)) << what;
}

// Every single byte and every two-byte sequence with a lead byte from 0x80.
TEST(Utf8Step, EveryJohabCodeConvertsOrStopsAsTheUcs2StepDoes) {
    reused_conversion to_utf8("JOHAP92", "UTF-8"), to_ucs2("JOHAP92", "UCS-2BE");
    size_t converted = 0;
    for (unsigned lead = 0; lead < 0x100; ++lead) {
        for (unsigned trail = lead < 0x80 ? 0x100 : 0; trail <= 0x100; ++trail) {
            bytes code{static_cast<unsigned char>(lead)};
            if (trail < 0x100) code.push_back(static_cast<unsigned char>(trail));
            const outcome utf8 = to_utf8.run(code), ucs2 = to_ucs2.run(code);
            expect_same_as_ucs2_step(utf8, ucs2, hex(code));
            if (utf8.result == 0 && code.size() == 2) ++converted;
            if (HasFailure()) return;
        }
    }
    EXPECT_GT(converted, 11172u);  // the Hangul syllables at least
}

// Short random texts of ASCII, Hangul, symbols, illegal and cut codes, as
// they are and under //IGNORE.
TEST(Utf8Step, RandomTextsConvertStopAndSkipAsTheUcs2StepDoes) {
    const char *pieces[] = {"41",    "3f", "88 61", "d9 31", "e0 31", "d8 31", "d4 41",
                            "d4 a1", "ff", "80",    "d8 20", "88",    "84 41", "0a"};
    std::mt19937 random(19);
    for (const char *mode : {"", "//IGNORE"}) {
        reused_conversion to_utf8("JOHAP92", (std::string("UTF-8") + mode).c_str());
        reused_conversion to_ucs2("JOHAP92", (std::string("UCS-2BE") + mode).c_str());
        for (int round = 0; round < 3000; ++round) {
            std::string text;
            const int count = static_cast<int>(random() % 8);
            for (int i = 0; i < count; ++i)
                text += std::string(pieces[random() % std::size(pieces)]) + " ";
            const bytes input = unhex(text);
            expect_same_as_ucs2_step(to_utf8.run(input), to_ucs2.run(input), text + mode);
            if (HasFailure()) return;
        }
    }
}

}  // namespace
