// iconv(3) through the gconv adapter (GCONV_PATH = the build tree's
// lib/gconv) against the C library's own JOHAB converter on the same text,
// in one process, rounds interleaved: throughput per direction and the cost
// of one iconv_open + iconv + iconv_close of a 20-byte string. Prints the
// median of the rounds with the lowest and highest round.
//
//   gconv_vs_johab_bench [ROUNDS]
#include <errno.h>
#include <iconv.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_inputs.h"

namespace {

using bench::bytes;
using clock_type = std::chrono::steady_clock;

// Converts all of `in`; the seconds it took, or a negative value on an error.
// With //IGNORE, skipped input is no error; as with the C library's own
// converters the call may then return early, and is made again.
double convert_once(const char *from, const char *to, const bytes &in, bytes &out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return -1;
    out.resize(in.size() * 4 + 16);
    char *ip = const_cast<char *>(reinterpret_cast<const char *>(in.data()));
    char *op = reinterpret_cast<char *>(out.data());
    size_t il = in.size(), ol = out.size();
    const bool ignoring = strstr(to, "//IGNORE") != nullptr;
    const auto start = clock_type::now();
    size_t r;
    for (;;) {
        const size_t before = il;
        r = iconv(cd, &ip, &il, &op, &ol);
        if (r != static_cast<size_t>(-1) || errno != EILSEQ || !ignoring || il == before) break;
        if (il == 0) {
            r = 0;
            break;
        }
    }
    const double seconds = std::chrono::duration<double>(clock_type::now() - start).count();
    iconv_close(cd);
    out.resize(out.size() - ol);
    return r == static_cast<size_t>(-1) || il != 0 ? -1 : seconds;
}

// Nanoseconds per one-shot conversion of `in`, averaged over `count`.
double one_shot_ns(const char *from, const char *to, const bytes &in, int count) {
    char out[256];
    const auto start = clock_type::now();
    for (int i = 0; i < count; ++i) {
        iconv_t cd = iconv_open(to, from);
        if (cd == reinterpret_cast<iconv_t>(-1)) return -1;
        char *ip = const_cast<char *>(reinterpret_cast<const char *>(in.data()));
        char *op = out;
        size_t il = in.size(), ol = sizeof out;
        const size_t r = iconv(cd, &ip, &il, &op, &ol);
        iconv_close(cd);
        if (r == static_cast<size_t>(-1)) return -1;
    }
    return std::chrono::duration<double, std::nano>(clock_type::now() - start).count() / count;
}

struct spread {
    double median, low, high;
};

spread spread_of(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front(), v.back()};
}

struct pairing {
    std::string what;
    const char *ours_from, *ours_to, *theirs_from, *theirs_to;
    const bytes *input;
    double goal;
};

}  // namespace

int main(int argc, char **argv) {
    setenv("GCONV_PATH", ICV_BUILD_GCONV_DIR, 1);
    const int rounds = argc > 1 ? atoi(argv[1]) : 9;
    constexpr size_t size = 4u << 20;

    std::vector<std::pair<std::string, bytes>> johab_texts;
    bytes corpus = bench::replicated_file(ICV_CORPUS_DIR "/debian-faq-ko.johab", size);
    if (!corpus.empty()) johab_texts.emplace_back("Korean corpus", std::move(corpus));
    johab_texts.emplace_back("Korean prose", bench::korean_prose(size));

    // UTF-8 of each text that both sides convert back: by the C library's
    // JOHAB, without what the adapter's Johab lacks (the two tables differ in a few symbols).
    std::vector<bytes> utf8_texts;
    for (auto &[name, text] : johab_texts) {
        bytes utf8, common, utf8_common;
        if (convert_once("JOHAB", "UTF-8", text, utf8) < 0 ||
            convert_once("UTF-8", "JOHAP92//IGNORE", utf8, common) < 0 ||
            convert_once("JOHAB", "UTF-8", common, utf8_common) < 0) {
            std::fprintf(stderr, "%s: cannot prepare the UTF-8 text\n", name.c_str());
            return 1;
        }
        utf8_texts.push_back(std::move(utf8_common));
    }

    std::vector<pairing> pairings;
    for (size_t i = 0; i < johab_texts.size(); ++i) {
        const std::string &name = johab_texts[i].first;
        const bytes *johab = &johab_texts[i].second;
        pairings.push_back(
            {name + ", Johab -> UCS-2BE", "JOHAP92", "UCS-2BE", "JOHAB", "UCS-2BE", johab, 5});
        pairings.push_back(
            {name + ", Johab -> UTF-8", "JOHAP92", "UTF-8", "JOHAB", "UTF-8", johab, 1.5});
        pairings.push_back(
            {name + ", UTF-8 -> Johab", "UTF-8", "JOHAP92", "UTF-8", "JOHAB", &utf8_texts[i], 1.5});
    }

    std::printf("%-36s %21s %21s %19s %6s\n", "iconv(3), 4 MB", "adapter MB/s", "JOHAB MB/s",
                "ratio", "goal");
    bytes out;
    for (const pairing &p : pairings) {
        std::vector<double> ours, theirs, ratios;
        bool failed = false;
        for (int r = 0; r < rounds && !failed; ++r) {
            const double a = convert_once(p.ours_from, p.ours_to, *p.input, out);
            const double b = convert_once(p.theirs_from, p.theirs_to, *p.input, out);
            if (a < 0 || b < 0) failed = true;
            const double mb = static_cast<double>(p.input->size()) / 1e6;
            ours.push_back(mb / a);
            theirs.push_back(mb / b);
            ratios.push_back(b / a);
        }
        if (failed) {
            std::printf("%-36s conversion failed (%s)\n", p.what.c_str(), strerror(errno));
            continue;
        }
        const spread o = spread_of(ours), t = spread_of(theirs), q = spread_of(ratios);
        std::printf("%-36s %6.0f (%5.0f-%5.0f) %6.0f (%5.0f-%5.0f) %5.2fx (%.2f-%.2f) %5.1fx\n",
                    p.what.c_str(), o.median, o.low, o.high, t.median, t.low, t.high, q.median,
                    q.low, q.high, p.goal);
    }

    // "안녕 hello, 세계 123": 20 bytes of Johab.
    const char text20[] = "\xec\x95\x88\xeb\x85\x95 hello, \xec\x84\xb8\xea\xb3\x84 123";
    const bytes utf8_20(text20, text20 + sizeof text20 - 1);
    bytes johab20;
    if (convert_once("UTF-8", "JOHAB", utf8_20, johab20) < 0 || johab20.size() != 20) {
        std::fprintf(stderr, "cannot prepare the 20-byte string\n");
        return 1;
    }
    struct one_shot {
        const char *what, *ours_from, *ours_to, *theirs_from, *theirs_to;
        const bytes *input;
    } shots[] = {
        {"20 bytes, Johab -> UCS-2BE", "JOHAP92", "UCS-2BE", "JOHAB", "UCS-2BE", &johab20},
        {"20 bytes, Johab -> UTF-8", "JOHAP92", "UTF-8", "JOHAB", "UTF-8", &johab20},
        {"20 bytes, UTF-8 -> Johab", "UTF-8", "JOHAP92", "UTF-8", "JOHAB", &utf8_20},
    };
    std::printf("\n%-36s %21s %21s %19s %6s\n", "iconv_open+iconv+iconv_close", "adapter ns",
                "JOHAB ns", "time ratio", "goal");
    for (const one_shot &s : shots) {
        std::vector<double> ours, theirs, ratios;
        for (int r = 0; r < rounds; ++r) {
            const double a = one_shot_ns(s.ours_from, s.ours_to, *s.input, 20000);
            const double b = one_shot_ns(s.theirs_from, s.theirs_to, *s.input, 20000);
            ours.push_back(a);
            theirs.push_back(b);
            ratios.push_back(a / b);
        }
        const spread o = spread_of(ours), t = spread_of(theirs), q = spread_of(ratios);
        std::printf("%-36s %6.0f (%5.0f-%5.0f) %6.0f (%5.0f-%5.0f) %5.2fx (%.2f-%.2f) <=2.0x\n",
                    s.what, o.median, o.low, o.high, t.median, t.low, t.high, q.median, q.low,
                    q.high);
    }
    return 0;
}
