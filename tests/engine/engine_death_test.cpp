// Programming errors between the engine, the encodings and the host end the
// process through an assertion that names the expression and the routine.
#include <gtest/gtest.h>

#include <functional>

#include "tests/engine/engine_handle.h"
#include "tests/engine/fixture_encodings.h"
#include "tests/modules/module_handle.h"

using namespace enginetest;
using namespace fixture;

namespace {

using enginetest::PrintTo;

struct death_case {
    const char *name;
    std::function<void()> run;
    const char *message;  // extended regular expression
};

const comp_item ONE_ITEM[] = {{{0x41, 0x42}, 2, 0xFFFF0000}};

const death_case death_cases[] = {
    {"ControlWithoutArgument",
     [] {
         module_handle h;
         h.ctl(ICV_REQ_GET_FLAGS, nullptr);
     },
     "iconv_common_impl.cpp:[0-9]+: .*_icv_iconvctl.*Assertion `cd != NULL && arg != NULL' "
     "failed"},
    {"ControlWithoutHandle",
     [] {
         int arg = 0;
         module().ctl(nullptr, ICV_REQ_SET_FLAGS, &arg);
     },
     "_icv_iconvctl.*cd != NULL && arg != NULL"},
    {"MatchOfNoCodes",
     [] {
         inc_t key;
         compose_match(ONE_ITEM[0].seq, 0, ONE_ITEM, 1, &key);
     },
     "generic_iconv/generic_iconv.cpp:[0-9]+: .*compose_match.*Assertion `buf_len && comp_len "
     "&& inc' failed"},
    {"MatchAgainstNoItems",
     [] {
         inc_t key;
         compose_match(ONE_ITEM[0].seq, 1, ONE_ITEM, 0, &key);
     },
     "compose_match.*buf_len && comp_len && inc"},
    {"MatchWithoutPlaceForTheKey", [] { compose_match(ONE_ITEM[0].seq, 1, ONE_ITEM, 1, nullptr); },
     "compose_match.*buf_len && comp_len && inc"},
    {"ConversionOfATableWithoutItems",
     [] {
         engine_handle h(&two_byte_source, &ucs4_target,
                         {.comp_items = ONE_ITEM, .comp_item_count = 0});
         h.convert(hex("41"), 8);
     },
     "compose_match.*buf_len && comp_len && inc"},
    {"EscapePrefixNotOneCode",
     [] {
         engine_handle h(&two_byte_source, &broken_prefix_target,
                         {.flags = ICV_ILLEGAL_REPLACE_HEX});
         h.convert(hex("F0"), 64);
     },
     "replace_with_hex_string.*Assertion `len == sizeof\\(unsigned\\)' failed"},
    {"ListCodeWithoutCharacter",
     [] {
         engine_handle h(&two_byte_source, &narrow_target);
         const inc_t no_character = 0x807F;
         inc_t out[4];
         incs_to_incs(h.get(), &no_character, 1, out);
     },
     "incs_to_incs.*Assertion `ret_len > 0' failed"},
    {"ListCodeTheTargetLacks",
     [] {
         engine_handle h(&two_byte_source, &narrow_target);
         const inc_t slash = '/';
         inc_t out[4];
         incs_to_incs(h.get(), &slash, 1, out);
     },
     "incs_to_incs.*Assertion `ret_len > 0' failed"},
    {"ListCodeRefusedByTheDirectConverter",
     [] {
         engine_handle h(&two_byte_source, &narrow_target,
                         {.inc_to_inc = [](inc_t *, inc_t) { return -1; }});
         const inc_t a = 'A';
         inc_t out[4];
         incs_to_incs(h.get(), &a, 1, out);
     },
     "incs_to_incs.*Assertion `ret_len > 0' failed"},
    {"DigitsOutOfRange", [] { byte_of_hex_digits(-1, 3); },
     "toDecml.*Assertion `i0 != -1 && i1 != -1'"},
    {"WaitingCompositionWithOneEncoding",
     [] {
         engine_handle h(&two_byte_source, &two_byte_source,
                         {.comp_items = ONE_ITEM, .comp_item_count = 1});
         h.convert(hex("41"), 8);
         h.reset(8);
     },
     "generic_iconv_reset.*Assertion `st->from_enc != st->to_enc' failed"},
    {"WideOnBothSides",
     [] { engine_handle h(&two_byte_source, &ucs4_target, {.from_wchar = 1, .to_wchar = 1}); },
     "_generic_iconv_open.*Assertion `!st->from_wchar \\|\\| !st->to_wchar' failed"},
    {"WideReaderMissing", [] { engine_handle h(&narrow_target, &ucs4_target, {.from_wchar = 1}); },
     "_generic_iconv_open.*st->from_wchar\\? \\(NULL != st->from_enc->read_wchar\\): 1"},
    {"WideWriterMissing",
     [] { engine_handle h(&two_byte_source, &narrow_target, {.to_wchar = 1}); },
     "_generic_iconv_open.*st->to_wchar\\? \\(NULL != st->to_enc->output_wchar\\): 1"},
    {"PrivateDataBeforeOpen",
     [] {
         conv_state st{};
         int junk;
         st.from_enc = &two_byte_source;
         st.to_enc = &narrow_target;
         st.to_enc_udata = &junk;
         _generic_iconv_open(&st);
     },
     "_generic_iconv_open.*st != NULL && st->from_enc_udata == NULL && st->to_enc_udata == "
     "NULL"},
};

class EngineAssertionDeathTest : public ::testing::TestWithParam<death_case> {};

TEST_P(EngineAssertionDeathTest, EndsTheProcessNamingTheExpression) {
    const death_case &c = GetParam();
    EXPECT_DEATH(c.run(), c.message);
}

INSTANTIATE_TEST_SUITE_P(Engine, EngineAssertionDeathTest, ::testing::ValuesIn(death_cases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
