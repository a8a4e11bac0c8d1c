// The UTF-8 reader against Python's UTF-8 decoder, a black box: every
// sequence of one to three bytes and every four-byte sequence from F0 to F4,
// each followed by more input (a newline) and each as the whole input.
// utf8_reference.py prints checksums of what Python makes of each chunk of
// these records; the same checksums are computed here from the reader.
//
// What is compared:
//   - followed by a newline: the characters and the illegal bytes, each
//     maximal subpart as one U+FFFD ("replace") and each illegal byte as
//     U+DC00 + byte ("surrogateescape"). Where a run of illegal bytes holds
//     more than one subpart and they could be split otherwise, the records
//     go to Python once more to compare every subpart's length;
//   - as the whole input: every item, with the sequences that the end cut
//     short, of the 1- and 2-byte records and of the 3-byte ones that open a
//     4-byte sequence. A record's first character, when all of its bytes are
//     there, does not depend on the end; what follows it is a shorter record.
//
// The reader reports EF BB BF as no character, Python as U+FEFF: both take
// those three bytes as the mark, so the mark counts as U+FEFF here.
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "encodings/UTF-8.h"
#include "generic_iconv/generic_iconv.h"
#include "tests/support/run_command.h"

extern "C" const encoding_desc utf8_desc;

namespace {

constexpr size_t CHUNK = 65536;
constexpr uint32_t ILLEGAL = 0x80000000u;
constexpr uint32_t INCOMPLETE = 0xC0000000u;

// CRC-32 as zlib computes it, continued from crc, over 32-bit little-endian
// values, four bytes a step (slicing by four).
struct crc32_tables {
    uint32_t entry[4][256]{};
    constexpr crc32_tables() {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entry[0][n] = c;
        }
        for (uint32_t n = 0; n < 256; ++n)
            for (int t = 1; t < 4; ++t)
                entry[t][n] = entry[0][entry[t - 1][n] & 0xFF] ^ entry[t - 1][n] >> 8;
    }
};
constexpr crc32_tables CRC;

uint32_t crc32(uint32_t crc, const std::vector<uint32_t> &values) {
    crc = ~crc;
    for (uint32_t v : values) {
        crc ^= v;
        crc = CRC.entry[3][crc & 0xFF] ^ CRC.entry[2][crc >> 8 & 0xFF] ^
              CRC.entry[1][crc >> 16 & 0xFF] ^ CRC.entry[0][crc >> 24];
    }
    return ~crc;
}

// The reader's items over the whole of bytes: code points, illegal
// sequences and a final sequence cut short, coded as utf8_reference.py does.
struct item {
    uint32_t value;  // code point, or ILLEGAL / INCOMPLETE + length
    const unsigned char *at;
};
// At most one item a byte, and the records are at most five bytes long.
struct items {
    item list[8];
    size_t count = 0;
    const item *begin() const { return list; }
    const item *end() const { return list + count; }
};
items reader_items(const unsigned char *bytes, size_t size) {
    items found;
    size_t at = 0;
    conv_state st{};
    while (at < size && found.count < 8) {
        st.status = 0;
        inc_t inc = INC_NO_CHAR;
        const int read = utf8_desc.read_char(&st, bytes + at, size - at, &inc);
        if (st.status == EINVAL) {
            EXPECT_EQ(read, 0);
            found.list[found.count++] = {INCOMPLETE + static_cast<uint32_t>(size - at), bytes + at};
            break;
        }
        if (read <= 0 || read > 4) {
            ADD_FAILURE() << "read " << read;
            break;
        }
        if (st.status == EILSEQ) {
            found.list[found.count++] = {ILLEGAL + static_cast<uint32_t>(read), bytes + at};
        } else {
            uint32_t u = utf8::BOM;
            size_t len = 0;
            if (inc != INC_NO_CHAR && utf8_desc.inc_to_ucs4(&u, &len, inc) != 4)
                ADD_FAILURE() << "no code point for " << std::hex << inc;
            found.list[found.count++] = {u, bytes + at};
        }
        at += static_cast<size_t>(read);
    }
    return found;
}

bool is_error(uint32_t value) { return value >= ILLEGAL; }

// The records of a mode, in utf8_reference.py's order.
std::vector<unsigned char> records(unsigned length, unsigned first, unsigned last) {
    size_t per_lead = 1;
    for (unsigned k = 1; k < length; ++k) per_lead *= 256;
    std::vector<unsigned char> buf;
    buf.reserve((last - first + 1) * per_lead * length);
    for (unsigned lead = first; lead <= last; ++lead) {
        for (size_t n = 0; n < per_lead; ++n) {
            buf.push_back(static_cast<unsigned char>(lead));
            for (unsigned k = length - 1; k >= 1; --k)
                buf.push_back(static_cast<unsigned char>(n >> (8 * (k - 1))));
        }
    }
    return buf;
}

std::string python_command(const std::string &args) {
    return std::string("'") + ICV_PYTHON + "' '" + UTF8_REFERENCE_SCRIPT + "' " + args;
}

std::vector<uint32_t> python_checksums(const std::string &args) {
    std::istringstream lines(icvtest::run_command(python_command(args)));
    std::vector<uint32_t> sums;
    unsigned long value;
    while (lines >> value) sums.push_back(static_cast<uint32_t>(value));
    return sums;
}

std::string hex_bytes(const unsigned char *at, unsigned length) {
    std::string s;
    char part[4];
    for (unsigned k = 0; k < length; ++k) {
        snprintf(part, sizeof part, "%02X ", at[k]);
        s += part;
    }
    return s;
}

// The two texts that Python's own handlers make of bytes, from the
// reader's items: each illegal sequence as one U+FFFD ("replace"), each
// illegal byte as U+DC00 + byte ("surrogateescape").
void append_texts(const item *first, const item *last, std::vector<uint32_t> &replaced,
                  std::vector<uint32_t> &escaped) {
    for (const item *it_at = first; it_at != last; ++it_at) {
        const item &it = *it_at;
        if (!is_error(it.value)) {
            replaced.push_back(it.value);
            escaped.push_back(it.value);
            continue;
        }
        replaced.push_back(0xFFFD);
        for (unsigned k = 0; k < (it.value & 0xFFFF); ++k) escaped.push_back(0xDC00 + it.at[k]);
    }
}

// Whether the two texts alone fix every illegal sequence's length. They do
// not where an illegal sequence at p could end elsewhere inside its run of
// illegal bytes and the decoder, starting afresh after it, would still give
// both texts: a decoder starts afresh after each sequence, so what follows
// is what it makes of the shorter record there, which the shorter records'
// own comparison has shown to be the reader's.
bool texts_fix_lengths(const unsigned char *record, size_t size) {
    const items found = reader_items(record, size);
    for (size_t i = 0; i < found.count; ++i) {
        if (!is_error(found.list[i].value)) continue;
        size_t run = 0;
        for (size_t j = i; j < found.count && is_error(found.list[j].value); ++j)
            run += found.list[j].value & 0xFFFF;
        const size_t p = static_cast<size_t>(found.list[i].at - record);
        const size_t length = found.list[i].value & 0xFFFF;
        std::vector<uint32_t> replaced, escaped;
        append_texts(found.list + i, found.end(), replaced, escaped);
        for (size_t other = 1; other <= run; ++other) {
            if (other == length) continue;
            std::vector<uint32_t> other_replaced{0xFFFD}, other_escaped;
            for (size_t k = 0; k < other; ++k) other_escaped.push_back(0xDC00 + record[p + k]);
            const items rest = reader_items(record + p + other, size - p - other);
            append_texts(rest.begin(), rest.end(), other_replaced, other_escaped);
            if (other_replaced == replaced && other_escaped == escaped) return false;
        }
    }
    return true;
}

void compare_followed(unsigned length, unsigned first, unsigned last) {
    // Python works while the reader does.
    auto python = std::async(std::launch::async, python_checksums,
                             "followed " + std::to_string(length) + " " + std::to_string(first) +
                                 " " + std::to_string(last));
    const std::vector<unsigned char> buf = records(length, first, last);
    const size_t count = buf.size() / length;
    std::vector<unsigned char> undecided;
    std::vector<uint32_t> replaced, escaped, reader_sums;
    for (size_t chunk = 0; chunk * CHUNK < count; ++chunk) {
        replaced.clear();
        escaped.clear();
        for (size_t r = chunk * CHUNK; r < count && r < (chunk + 1) * CHUNK; ++r) {
            unsigned char record[5];
            std::copy_n(&buf[r * length], length, record);
            record[length] = '\n';
            const items found = reader_items(record, length + 1);
            append_texts(found.begin(), found.end(), replaced, escaped);
            size_t errors = 0, error_bytes = 0;
            for (const item &it : found) {
                if (!is_error(it.value)) continue;
                if ((it.value & ~0xFFFFu) != ILLEGAL) ADD_FAILURE() << hex_bytes(record, length);
                ++errors;
                error_bytes += it.value & 0xFFFF;
            }
            if (errors >= 2 && errors < error_bytes && !texts_fix_lengths(record, length + 1))
                undecided.insert(undecided.end(), record, record + length + 1);
        }
        reader_sums.push_back(crc32(0, replaced));
        reader_sums.push_back(crc32(0, escaped));
    }
    const std::vector<uint32_t> sums = python.get();
    ASSERT_EQ(sums.size(), reader_sums.size()) << "Python gave no checksums";
    for (size_t k = 0; k < sums.size(); ++k)
        EXPECT_EQ(reader_sums[k], sums[k])
            << (k % 2 ? "illegal bytes" : "replacement") << " differ in the chunk from "
            << hex_bytes(&buf[k / 2 * CHUNK * length], length);
    if (undecided.empty()) return;
    // The lengths of those records' illegal sequences, from Python one by one.
    char path[] = "/tmp/utf8_reference_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    FILE *file = fdopen(fd, "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(fwrite(undecided.data(), 1, undecided.size(), file), undecided.size());
    fclose(file);
    const std::vector<uint32_t> spans =
        python_checksums(std::string("spans ") + path + " " + std::to_string(length + 1));
    remove(path);
    uint32_t crc = 0;
    for (size_t at = 0; at < undecided.size(); at += length + 1) {
        std::vector<uint32_t> values;
        for (const item &it : reader_items(&undecided[at], length + 1)) values.push_back(it.value);
        crc = crc32(crc, values);
    }
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(crc, spans[0]) << "sequence lengths differ in " << undecided.size() / (length + 1)
                             << " records";
}

void compare_alone(unsigned length, unsigned first, unsigned last) {
    auto python = std::async(std::launch::async, python_checksums,
                             "alone " + std::to_string(length) + " " + std::to_string(first) + " " +
                                 std::to_string(last));
    const std::vector<unsigned char> buf = records(length, first, last);
    const size_t count = buf.size() / length;
    const std::vector<uint32_t> sums = python.get();
    ASSERT_EQ(sums.size(), (count + CHUNK - 1) / CHUNK) << "Python gave no checksums";
    for (size_t chunk = 0; chunk * CHUNK < count; ++chunk) {
        uint32_t crc = 0;
        for (size_t r = chunk * CHUNK; r < count && r < (chunk + 1) * CHUNK; ++r) {
            std::vector<uint32_t> values;
            for (const item &it : reader_items(&buf[r * length], length))
                values.push_back(it.value);
            crc = crc32(crc, values);
        }
        EXPECT_EQ(crc, sums[chunk])
            << "the chunk from " << hex_bytes(&buf[chunk * CHUNK * length], length);
    }
}

class Utf8AgainstPython : public testing::Test {
protected:
    void SetUp() override {
        if (std::string(ICV_PYTHON).empty()) GTEST_SKIP() << "no Python interpreter";
    }
};

TEST_F(Utf8AgainstPython, OneAndTwoByteSequencesFollowedByMore) {
    compare_followed(1, 0x00, 0xFF);
    compare_followed(2, 0x00, 0xFF);
}

TEST_F(Utf8AgainstPython, ThreeByteSequencesFollowedByMore) { compare_followed(3, 0x00, 0xFF); }

class Utf8FourByteAgainstPython : public Utf8AgainstPython,
                                  public testing::WithParamInterface<unsigned> {};

TEST_P(Utf8FourByteAgainstPython, FollowedByMore) { compare_followed(4, GetParam(), GetParam()); }

INSTANTIATE_TEST_SUITE_P(Leads, Utf8FourByteAgainstPython,
                         testing::Values(0xF0u, 0xF1u, 0xF2u, 0xF3u, 0xF4u),
                         [](const testing::TestParamInfo<unsigned> &info) {
                             char name[8];
                             snprintf(name, sizeof name, "Lead%02X", info.param);
                             return std::string(name);
                         });

TEST_F(Utf8AgainstPython, SequencesCutShortByTheEndOfTheInput) {
    compare_alone(1, 0x00, 0xFF);
    compare_alone(2, 0x00, 0xFF);
    compare_alone(3, 0xF0, 0xF4);
}

}  // namespace
