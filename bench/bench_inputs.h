// Inputs of the throughput benchmarks: the Korean corpus when it is present,
// and text made here from a fixed seed, so every run converts the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

using bytes = std::vector<unsigned char>;

// One table entry of the module: Johab code and Unicode value.
struct table_entry {
    uint32_t johab;
    uint32_t ucs4;
};

// The Johab code of Hangul syllable number s (0 = U+AC00 ... 11171 = U+D7A3).
uint16_t syllable_code(unsigned s);

// The corpus file repeated until the result holds at least min_size bytes;
// empty when the file cannot be read.
bytes replicated_file(const std::string &path, size_t min_size);

// The Korean corpus (debian-faq-ko.johab in ICV_BENCH_CORPUS_DIR, else in the
// build's corpus folder) repeated to at least min_size bytes; empty, and
// said so on stderr, when it cannot be read.
bytes corpus_text(size_t min_size);

// Text of at least min_size bytes, each ending on a whole character.
bytes korean_prose(size_t min_size);
// The same prose with a Hanja, drawn from the given entries, about every
// twentieth character.
bytes prose_with_hanja(const std::vector<table_entry> &hanja, size_t min_size);
bytes ascii_text(size_t min_size);
bytes hangul_only(size_t min_size);
// Characters drawn from the given table entries.
bytes symbols_and_hanja(const std::vector<table_entry> &entries, size_t min_size);

}  // namespace bench
