// Handles of an engine whose transliteration library is missing: the open
// succeeds and the transliteration policy writes the replacement characters.
#include <gtest/gtest.h>

#include "tests/engine/engine_handle.h"
#include "tests/engine/fixture_encodings.h"

using namespace enginetest;
using namespace fixture;

namespace {

TEST(WithoutLibrary, OpenSucceedsWithNoFunction) {
    engine_handle h(&two_byte_source, &narrow_target, {.flags = ICV_NON_ID_TRANSLITERATE});
    EXPECT_TRUE(h.opened());
    EXPECT_EQ(h->translit_handle, nullptr);
    EXPECT_EQ(h->transliterate_fn, nullptr);
}

TEST(WithoutLibrary, TransliterationFallsBackToTheReplacement) {
    // Characters the library would have made "A", "..." and nothing.
    const bytes input = hex("80 41 80 42 80 43");
    engine_handle h(&two_byte_source, &narrow_target, {.flags = ICV_NON_ID_TRANSLITERATE});
    const call_result r = h.convert(input, 16);
    EXPECT_EQ(r.result, 6u);
    EXPECT_EQ(r.output, text("???"));
    engine_handle plain(&two_byte_source, &narrow_target);
    EXPECT_EQ(plain.convert(input, 16).output, r.output);
}

TEST(WithoutLibrary, OtherPoliciesStillWin) {
    engine_handle h(&two_byte_source, &narrow_target,
                    {.flags = ICV_NON_ID_TRANSLITERATE | ICV_NON_ID_REPLACE_HEX});
    EXPECT_EQ(h.convert(hex("80 41"), 16).output, text("NI--80NI--41"));
}

}  // namespace
