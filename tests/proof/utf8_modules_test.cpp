// The UTF-8 modules against the UCS-2BE ones, loaded by path as a host
// loads them: every Johab code through JOHAP92@UTF-8 gives what
// JOHAP92@UCS-2BE gives, written as UTF-8; every UCS-2 unit and every code
// point beyond U+FFFF through UTF-8@JOHAP92 gives what UCS-2BE@JOHAP92
// gives for the same character (a character beyond U+FFFF as one that Johab
// lacks), counted by its UTF-8 bytes; and what JOHAP92@UTF-8 writes comes
// back through UTF-8@JOHAP92 as it comes back through the UCS-2BE pair.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "loaded_module.h"
#include "tests/support/utf8_text.h"

namespace proof {
namespace {

using icvtest::put_utf8;

struct handle {
    const loaded_module &module;
    void *cd;
    handle(const loaded_module &m, uint32_t flags)
        : module(m), cd(m.open_attr(int(flags), nullptr)) {
        if (cd == failed_open()) throw std::runtime_error("open failed: " + m.error());
    }
    ~handle() { module.close(cd); }
    // One call on a reset handle, with room for anything the input can give.
    call_outcome convert(const bytes &input) const {
        reset(module.entries(), cd);
        return convert_once(module.entries(), cd, input, input.size() * 24 + 16);
    }
};

const loaded_module &module_at(const char *path) {
    // Loaded once for the whole program, as a host keeps its modules.
    static std::map<std::string, std::unique_ptr<loaded_module>> modules;
    auto &m = modules[path];
    if (!m) m = std::make_unique<loaded_module>(path);
    return *m;
}
const loaded_module &johab_to_ucs2() { return module_at(JOHAP92_UCS2BE_PATH); }
const loaded_module &johab_to_utf8() { return module_at(JOHAP92_UTF8_PATH); }
const loaded_module &ucs2_to_johab() { return module_at(UCS2BE_JOHAP92_PATH); }
const loaded_module &utf8_to_johab() { return module_at(UTF8_JOHAP92_PATH); }

// UCS-2BE output written as UTF-8, unit by unit.
bytes utf8_of_ucs2(const bytes &ucs2) {
    bytes out;
    for (size_t k = 0; k + 1 < ucs2.size(); k += 2)
        put_utf8(out, uint32_t{ucs2[k]} << 8 | ucs2[k + 1]);
    return out;
}

bytes ucs2be_unit(uint32_t u) { return {uint8_t(u >> 8), uint8_t(u)}; }

bytes utf8_char(uint32_t u) {
    bytes out;
    put_utf8(out, u);
    return out;
}

// "NI--XX" for each byte, as the escape of a character Johab lacks.
bytes non_id_escape(const bytes &source) {
    bytes out;
    char digits[3];
    for (unsigned char b : source) {
        std::snprintf(digits, sizeof digits, "%02X", b);
        out.insert(out.end(), {'N', 'I', '-', '-', uint8_t(digits[0]), uint8_t(digits[1])});
    }
    return out;
}

class ModulesLoad : public testing::Test {
protected:
    void SetUp() override {
        for (const loaded_module *m :
             {&johab_to_ucs2(), &johab_to_utf8(), &ucs2_to_johab(), &utf8_to_johab()})
            ASSERT_TRUE(m->loaded()) << m->error();
    }
};

using JohabToUtf8 = ModulesLoad;

// Each code alone, and each pair from a lead byte followed by a letter, so
// that a lead byte illegal alone leaves the letter to be converted.
TEST_F(JohabToUtf8, EveryCodeIsTheUcs2ModulesCharacterInUtf8) {
    for (uint32_t flags : {0u, ICV_ILLEGAL_DISCARD, ICV_ILLEGAL_REPLACE, ICV_ILLEGAL_REPLACE_HEX}) {
        const handle ucs2(johab_to_ucs2(), flags), utf8(johab_to_utf8(), flags);
        size_t differing = 0;
        auto compare = [&](const bytes &input) {
            call_outcome want = ucs2.convert(input);
            want.output = utf8_of_ucs2(want.output);
            const call_outcome got = utf8.convert(input);
            if (got == want || ++differing > 5) return;
            ADD_FAILURE() << "flags " << flags << ", input " << hex_bytes(input) << ": "
                          << describe(got) << ", want " << describe(want);
        };
        for (unsigned b = 0; b < 256; ++b) compare({uint8_t(b)});
        for (unsigned lead = 0x80; lead < 0x100; ++lead)
            for (unsigned trail = 0; trail < 0x100; ++trail) {
                if (flags == 0) compare({uint8_t(lead), uint8_t(trail)});
                compare({uint8_t(lead), uint8_t(trail), 'A'});
            }
        EXPECT_EQ(differing, 0u) << "flags " << flags;
    }
}

// What JOHAP92@UTF-8 writes converts back as the UCS-2BE pair's output
// does: to the code itself, or to the canonical code of its character.
TEST_F(JohabToUtf8, EveryCharacterComesBackAsThroughUcs2) {
    const handle to_ucs2(johab_to_ucs2(), 0), to_utf8(johab_to_utf8(), 0);
    const handle from_ucs2(ucs2_to_johab(), 0), from_utf8(utf8_to_johab(), 0);
    size_t characters = 0, same_code = 0;
    for (unsigned code = 0; code < 0x10000; ++code) {
        const bytes input =
            code < 0x80 ? bytes{uint8_t(code)} : bytes{uint8_t(code >> 8), uint8_t(code)};
        if (code >= 0x80 && code < 0x8000) continue;
        const call_outcome utf8 = to_utf8.convert(input);
        if (utf8.error != 0) continue;
        ++characters;
        const call_outcome back = from_utf8.convert(utf8.output);
        const call_outcome want = from_ucs2.convert(to_ucs2.convert(input).output);
        ASSERT_EQ(back.result, 0u) << hex_bytes(input);
        ASSERT_EQ(back.output, want.output)
            << hex_bytes(input) << " written as " << hex_bytes(utf8.output);
        same_code += back.output == input;
    }
    EXPECT_EQ(characters, 128u + 11172 + 19 + 21 + 27 + 188 + 5874);
    EXPECT_GT(same_code, characters * 99 / 100);
}

using Utf8ToJohab = ModulesLoad;

// Every scalar value of the BMP: the same Johab bytes and errors as the
// unit gives UCS-2BE@JOHAP92, a character Johab lacks counted by its UTF-8
// bytes and escaped byte by byte. U+FFFE and U+FFFF, illegal units in
// UCS-2, are characters Johab lacks in UTF-8.
TEST_F(Utf8ToJohab, EveryUcs2UnitAsUcs2beJohap92Converts) {
    for (uint32_t flags : {0u, ICV_NON_ID_DISCARD, ICV_NON_ID_REPLACE_HEX}) {
        const handle ucs2(ucs2_to_johab(), flags), utf8(utf8_to_johab(), flags);
        const call_outcome lacking = ucs2.convert(ucs2be_unit(0x00E9));
        ASSERT_EQ(lacking.result, 2u);
        size_t differing = 0;
        for (uint32_t u = 0; u < 0x10000; ++u) {
            if (u >= 0xD800 && u <= 0xDFFF) continue;
            const bytes input = utf8_char(u);
            call_outcome want = u >= 0xFFFE ? lacking : ucs2.convert(ucs2be_unit(u));
            if (want.consumed == 2) want.consumed = input.size();
            if (want.result == 2) {
                want.result = input.size();
                if (flags == ICV_NON_ID_REPLACE_HEX) want.output = non_id_escape(input);
            }
            const call_outcome got = utf8.convert(input);
            if (got == want || ++differing > 5) continue;
            ADD_FAILURE() << "flags " << flags << ", U+" << std::hex << u << ": " << describe(got)
                          << ", want " << describe(want);
        }
        EXPECT_EQ(differing, 0u) << "flags " << flags;
    }
}

// Every code point beyond U+FFFF, all in one call: each a character Johab
// lacks, four bytes counted, under every policy for such characters.
TEST_F(Utf8ToJohab, EveryCodePointBeyondTheBmpIsNonIdentical) {
    bytes input;
    for (uint32_t u = 0x10000; u <= 0x10FFFF; ++u) put_utf8(input, u);
    const size_t count = 0x100000;
    for (uint32_t flags : {0u, ICV_NON_ID_DISCARD, ICV_NON_ID_REPLACE_HEX,
                           ICV_NON_ID_TRANSLITERATE | ICV_ILLEGAL_DISCARD}) {
        const handle ucs2(ucs2_to_johab(), flags), utf8(utf8_to_johab(), flags);
        const call_outcome lacking = ucs2.convert(ucs2be_unit(0x00E9));
        const call_outcome got = utf8.convert(input);
        EXPECT_EQ(got.result, 4 * count) << "flags " << flags;
        EXPECT_EQ(got.error, 0) << "flags " << flags;
        EXPECT_EQ(got.consumed, input.size()) << "flags " << flags;
        // What the transliteration library writes for these is its own
        // business (the build tree's modules find it beside them); the count
        // above is what every policy shares.
        if (flags & ICV_NON_ID_TRANSLITERATE) continue;
        bytes want;
        for (size_t at = 0; at < input.size(); at += 4) {
            const bytes replaced = flags == ICV_NON_ID_REPLACE_HEX
                                       ? non_id_escape(bytes(&input[at], &input[at] + 4))
                                       : lacking.output;
            want.insert(want.end(), replaced.begin(), replaced.end());
        }
        EXPECT_TRUE(got.output == want) << "flags " << flags << ", output differs";
    }
}

}  // namespace
}  // namespace proof
