// Encodings with private data: when the engine checkpoints and rolls back the
// source and the target, what a reset does with them, wide readers and
// writers, and a target with a closing sequence.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <string>

#include "tests/engine/engine_handle.h"
#include "tests/engine/fixture_encodings.h"

using namespace enginetest;
using namespace fixture;

namespace {

using enginetest::PrintTo;

recorded_udata &source_data(const engine_handle &h) {
    return *static_cast<recorded_udata *>(h->from_enc_udata);
}
recorded_udata &target_data(const engine_handle &h) {
    return *static_cast<recorded_udata *>(h->to_enc_udata);
}
std::string log_of(const recorded_udata &u) { return std::string(u.log, u.log_len); }
void clear_log(recorded_udata &u) { u.log_len = 0; }

// Log letters: I init, S save, R restore, r read, w write, x refused write.

struct source_case {
    const char *name;
    uint32_t flags;
    const char *input;
    size_t room;
    int error;
    std::string log;
    int position;  // reads that count after the call
};

const source_case source_cases[] = {
    {"CheckpointBeforeEveryCharacter", 0, "41 42", 8, 0, "SrSr", 2},
    {"SkippedByteIsACharacterToo", 0, "41 FF", 8, 0, "SrSr", 2},
    {"IllegalInputRollsBackToItsCharacter", 0, "41 42 F0", 8, EILSEQ, "SrSrSrR", 2},
    {"IncompleteInputRollsBack", 0, "41 80", 8, EINVAL, "SrSrR", 1},
    {"OutputFullEndsTheCallWithoutRollback", 0, "41 42", 1, E2BIG, "Sr", 1},
    {"ListWithoutRoomRollsBack", ICV_ILLEGAL_REPLACE_HEX, "41 F0", 4, E2BIG, "SrSrR", 1},
    {"PolicyKeepsTheCallGoing", ICV_ILLEGAL_DISCARD, "41 F0 42", 8, 0, "SrSrSr", 3},
    {"LookAheadRollsBackBeforeTheOrdinaryRead", ICV_ILLEGAL_RESTORE_HEX, "41", 8, 0, "SrRr", 1},
    {"LookAheadGivesUpAfterThePrefix", ICV_ILLEGAL_RESTORE_HEX, "49 4C 78", 8, 0,
     "SrrrRr"
     "SrRr"
     "SrRr",
     3},
    {"RestoredEscapeIsOneStep", ICV_ILLEGAL_RESTORE_HEX, "49 4C 2D 2D 34 31", 8, 0, "Srrrrrr", 6},
};

class SourceCheckpoint : public ::testing::TestWithParam<source_case> {};

TEST_P(SourceCheckpoint, TakenPerCharacterRolledBackOnError) {
    const source_case &c = GetParam();
    engine_handle h(&recorded_source, &narrow_target, {.flags = c.flags});
    ASSERT_TRUE(h.opened());
    EXPECT_EQ(log_of(source_data(h)), "I");
    clear_log(source_data(h));
    const call_result r = h.convert(hex(c.input), c.room);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(log_of(source_data(h)), c.log);
    EXPECT_EQ(source_data(h).position, c.position);
}

INSTANTIATE_TEST_SUITE_P(Fixture, SourceCheckpoint, ::testing::ValuesIn(source_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SourceCheckpoint, CompositionWaitingForInputCheckpointsTheCodesRead) {
    const comp_item items[] = {{{0x41, 0x42}, 2, 0xFFFF0000}};
    engine_handle h(&recorded_source, &narrow_target, {.comp_items = items, .comp_item_count = 1});
    clear_log(source_data(h));
    EXPECT_EQ(h.convert(hex("41"), 8).result, 0u);
    EXPECT_EQ(log_of(source_data(h)), "SrS");
    EXPECT_EQ(source_data(h).checkpoint, 1);
}

struct target_case {
    const char *name;
    uint32_t flags;
    const char *input;
    size_t room;
    int error;
    std::string output;
    std::string log;
    int position;  // writes that count after the call
};

const target_case target_cases[] = {
    {"CheckpointBeforeEveryList", 0, "41 42", 8, 0, "AB", "SwSw", 2},
    {"EmptyListIsCheckpointedToo", ICV_ILLEGAL_DISCARD, "F0", 8, 0, "", "S", 0},
    {"ListThatDoesNotFitRollsBack", ICV_ILLEGAL_REPLACE_HEX, "41 F0", 4, E2BIG, "A", "SwSwwwxR", 1},
    {"RefusedWriteRollsBackAndGoesOn", 0, "41 7F 42", 8, 0, "AB", "SwSxRSw", 2},
    {"SkippedByteWritesNoList", 0, "FF 41", 8, 0, "A", "Sw", 1},
};

class TargetCheckpoint : public ::testing::TestWithParam<target_case> {};

TEST_P(TargetCheckpoint, TakenPerListRolledBackWhenItDoesNotFit) {
    const target_case &c = GetParam();
    engine_handle h(&two_byte_source, &recorded_target, {.flags = c.flags});
    ASSERT_TRUE(h.opened());
    EXPECT_EQ(log_of(target_data(h)), "I");
    clear_log(target_data(h));
    const call_result r = h.convert(hex(c.input), c.room);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.output, text(c.output));
    EXPECT_EQ(log_of(target_data(h)), c.log);
    EXPECT_EQ(target_data(h).position, c.position);
}

INSTANTIATE_TEST_SUITE_P(Fixture, TargetCheckpoint, ::testing::ValuesIn(target_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- open and close ----

bool library_loaded() {
    void *dl = dlopen(QUILLSTEP_PATH, RTLD_LAZY | RTLD_NOLOAD);
    if (dl == nullptr) return false;
    dlclose(dl);
    return true;
}

// The library is loaded only when a handle first transliterates, so neither
// a failed open nor its release loads it.
TEST(OpenAndClose, SourceInitialiserFailingSkipsTheTargetsAndLoadsNoLibrary) {
    ASSERT_FALSE(library_loaded());
    auto *st = static_cast<conv_state *>(calloc(1, sizeof(conv_state)));
    st->from_enc = &source_without_memory;
    st->to_enc = &recorded_target;
    errno = 0;
    EXPECT_EQ(_generic_iconv_open(st), 0);
    EXPECT_EQ(errno, ENOMEM);
    EXPECT_EQ(st->to_enc_udata, nullptr);  // never initialised
    EXPECT_EQ(st->translit_handle, nullptr);
    EXPECT_EQ(st->transliterate_fn, nullptr);
    EXPECT_FALSE(library_loaded());
    _generic_iconv_close(st);
    EXPECT_FALSE(library_loaded());
    free(st);
}

TEST(OpenAndClose, TargetInitialiserFailingLeavesTheSourcesDataForTheClose) {
    auto *st = static_cast<conv_state *>(calloc(1, sizeof(conv_state)));
    st->from_enc = &recorded_source;
    st->to_enc = &target_without_memory;
    errno = 0;
    EXPECT_EQ(_generic_iconv_open(st), 0);
    EXPECT_EQ(errno, ENOMEM);
    ASSERT_NE(st->from_enc_udata, nullptr);
    _generic_iconv_close(st);
    EXPECT_EQ(st->from_enc_udata, nullptr);
    EXPECT_EQ(st->to_enc_udata, nullptr);
    free(st);
}

TEST(OpenAndClose, CloseFreesBothAndLeavesTheLibraryFields) {
    auto *st = static_cast<conv_state *>(calloc(1, sizeof(conv_state)));
    st->from_enc = &recorded_source;
    st->to_enc = &recorded_target;
    ASSERT_EQ(_generic_iconv_open(st), 1);
    ASSERT_NE(st->from_enc_udata, nullptr);
    ASSERT_NE(st->to_enc_udata, nullptr);
    void *library = st->translit_handle;
    _generic_iconv_close(st);
    EXPECT_EQ(st->from_enc_udata, nullptr);
    EXPECT_EQ(st->to_enc_udata, nullptr);
    EXPECT_EQ(st->translit_handle, library);
    EXPECT_FALSE(library_loaded());
    free(st);
}

// ---- resets and private data ----

TEST(ResetPrivateData, WithOutputRollsTheSourceBackThenInitialisesBoth) {
    engine_handle h(&recorded_source, &recorded_target, {.flags = ICV_ILLEGAL_RESTORE_HEX});
    EXPECT_TRUE(h.convert(text("IL"), 8).output.empty());
    clear_log(source_data(h));
    clear_log(target_data(h));
    const call_result r = h.reset(8);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.output, text("IL"));
    EXPECT_EQ(log_of(source_data(h)), "RI");
    EXPECT_EQ(log_of(target_data(h)), "SwwI");
    EXPECT_EQ(source_data(h).position, 0);
    EXPECT_EQ(target_data(h).position, 0);
}

TEST(ResetPrivateData, FailedResetInitialisesNothing) {
    engine_handle h(&recorded_source, &recorded_target, {.flags = ICV_ILLEGAL_RESTORE_HEX});
    EXPECT_TRUE(h.convert(text("IL"), 8).output.empty());
    clear_log(source_data(h));
    clear_log(target_data(h));
    EXPECT_EQ(h.reset(1).error, E2BIG);
    EXPECT_EQ(log_of(source_data(h)), "R");
    EXPECT_EQ(log_of(target_data(h)), "SwxR");
    EXPECT_EQ(h->status, E2BIG);
}

TEST(ResetPrivateData, WithoutOutputOnlyInitialises) {
    engine_handle h(&recorded_source, &recorded_target);
    EXPECT_EQ(h.convert(text("AB"), 8).result, 0u);
    clear_log(source_data(h));
    clear_log(target_data(h));
    h->status = EILSEQ;
    EXPECT_EQ(h.reset_without_output(), 0u);
    EXPECT_EQ(h->status, 0);
    EXPECT_EQ(log_of(source_data(h)), "I");
    EXPECT_EQ(log_of(target_data(h)), "I");
    EXPECT_EQ(source_data(h).position, 0);
    EXPECT_EQ(target_data(h).position, 0);
}

TEST(ResetPrivateData, IrreversibleCountIsKept) {
    engine_handle h(&two_byte_source, &recorded_target);
    EXPECT_EQ(h.convert(hex("80 45 2F"), 8).result, 3u);
    EXPECT_EQ(h.reset(8).result, 0u);
    EXPECT_EQ(h.reset_without_output(), 0u);
    EXPECT_EQ(h->irreversible_count, 3u);
}

// ---- wide readers and writers ----

TEST(WideSlots, ReaderUsedWhenFromWcharIsSet) {
    engine_handle h(&two_byte_source, &ucs4_target, {.from_wchar = 1});
    ASSERT_TRUE(h.opened());
    // Four-byte little-endian units: 'A', then the code 80 45 (U+AC00).
    const call_result r = h.convert(hex("41 00 00 00 45 80 00 00"), 16);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.in_consumed, 8u);
    EXPECT_EQ(r.output, hex("00 00 00 41 00 00 AC 00"));
    const call_result cut = h.convert(hex("41 00 00"), 16);
    EXPECT_EQ(cut.error, EINVAL);
    EXPECT_EQ(cut.in_consumed, 0u);
}

TEST(WideSlots, LookAheadReadsWideUnitsToo) {
    engine_handle h(&two_byte_source, &ucs4_target,
                    {.flags = ICV_ILLEGAL_RESTORE_HEX, .from_wchar = 1});
    bytes escape;
    for (char c : std::string("IL--41x"))
        escape = escape + bytes{static_cast<unsigned char>(c), 0, 0, 0};
    EXPECT_EQ(h.convert(escape, 16).output, hex("41 00 00 00 78"));
}

TEST(WideSlots, WriterUsedWhenToWcharIsSet) {
    engine_handle h(&two_byte_source, &ucs4_target, {.to_wchar = 1});
    ASSERT_TRUE(h.opened());
    const call_result r = h.convert(hex("41 80 45"), 16);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.output, hex("41 00 00 00 00 AC 00 00"));
}

TEST(WideSlots, ResetWritesWaitingCodesThroughTheWideWriter) {
    engine_handle h(&two_byte_source, &ucs4_target,
                    {.flags = ICV_ILLEGAL_RESTORE_HEX, .to_wchar = 1});
    EXPECT_TRUE(h.convert(text("I"), 16).output.empty());
    EXPECT_EQ(h.reset(16).output, hex("49 00 00 00"));
}

// ---- a target with a closing sequence ----

shift_udata &shift_state(const engine_handle &h) {
    return *static_cast<shift_udata *>(h->to_enc_udata);
}

TEST(ClosingSequence, ShiftBytesAroundTheShiftedSet) {
    engine_handle h(&two_byte_source, &shifting_target);
    const call_result r = h.convert(hex("41 80 45 80 46 42"), 16);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.output, hex("41 0E 21 22 0F 42"));
    EXPECT_EQ(h.reset(4).output, bytes{});  // back in the initial state already
}

TEST(ClosingSequence, WrittenByTheResetWhenShifted) {
    engine_handle h(&two_byte_source, &shifting_target);
    EXPECT_EQ(h.convert(hex("41 80 45"), 16).output, hex("41 0E 21"));
    const call_result short_of_room = h.reset(0);
    EXPECT_EQ(short_of_room.result, CALL_FAILED);
    EXPECT_EQ(short_of_room.error, E2BIG);
    EXPECT_TRUE(short_of_room.output.empty());
    EXPECT_EQ(shift_state(h).shifted, 1);
    const call_result closed = h.reset(1);
    EXPECT_EQ(closed.result, 0u);
    EXPECT_EQ(closed.output, hex("0F"));
    EXPECT_EQ(closed.out_left, 0u);
    EXPECT_EQ(shift_state(h).shifted, 0);
    // The next text starts from the initial state.
    EXPECT_EQ(h.convert(hex("80 45"), 16).output, hex("0E 21"));
}

TEST(ClosingSequence, EarlierLackOfRoomDoesNotFailTheReset) {
    engine_handle h(&two_byte_source, &shifting_target);
    EXPECT_EQ(h.convert(hex("80 45 41"), 2).error, E2BIG);
    ASSERT_EQ(h->status, E2BIG);
    const call_result r = h.reset(1);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.output, hex("0F"));
}

TEST(ClosingSequence, WaitingCodesGoFirstAndStayWrittenWhenTheSequenceFails) {
    const comp_item items[] = {{{HANGUL_GA, HANGUL_GAG}, 2, 0xFFFF0000}};
    engine_handle h(&two_byte_source, &shifting_target,
                    {.comp_items = items, .comp_item_count = 1});
    EXPECT_TRUE(h.convert(hex("80 45"), 16).output.empty());
    ASSERT_EQ(h->comp_buf_len, 1u);
    const call_result short_of_room = h.reset(2);
    EXPECT_EQ(short_of_room.error, E2BIG);
    EXPECT_EQ(short_of_room.output, hex("0E 21"));
    EXPECT_EQ(h->comp_buf_len, 0u);
    EXPECT_EQ(h.reset(1).output, hex("0F"));
}

int two_values(uint32_t *result, size_t *result_len, const uint32_t *, size_t) {
    result[0] = 0xAC00;  // shifted
    result[1] = 'x';     // shifts back
    *result_len = 8;
    return 1;
}

TEST(ClosingSequence, StateOfAListTakenBackIsRestored) {
    engine_handle h(&two_byte_source, &shifting_target, {.flags = ICV_NON_ID_TRANSLITERATE});
    h->transliterate_fn = two_values;
    // ONE_HALF has no character in the target; its list is SO 21, SI 78.
    const call_result short_of_room = h.convert(hex("80 44"), 3);
    EXPECT_EQ(short_of_room.error, E2BIG);
    EXPECT_TRUE(short_of_room.output.empty());
    EXPECT_EQ(shift_state(h).shifted, 0);
    EXPECT_EQ(h.convert(hex("80 44"), 8).output, hex("0E 21 0F 78"));
}

}  // namespace
