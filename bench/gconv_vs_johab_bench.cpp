// iconv(3) through the gconv adapter (GCONV_PATH = the build tree's
// lib/gconv) against the C library's own JOHAB converter on the same text,
// in one process, rounds interleaved: throughput per direction and the cost
// of one iconv_open + iconv + iconv_close of a 20-byte string; then iconv(1)
// through the adapter against iconv(1) -f/-t JOHAB on a 100 MB file, both
// ways, runs interleaved. Prints the median of the rounds with the lowest
// and highest round.
//
//   gconv_vs_johab_bench [ROUNDS [ICONV1_ROUNDS]]    (ICONV1_ROUNDS 0: no iconv(1) rows)
#include <errno.h>
#include <iconv.h>
#include <stdlib.h>
#include <string.h>

#include <unistd.h>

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

// Seconds of one run of `command` (through the shell), negative when it fails.
double run_seconds(const std::string &command) {
    const auto start = clock_type::now();
    const int status = std::system(command.c_str());
    const double seconds = std::chrono::duration<double>(clock_type::now() - start).count();
    return status == 0 ? seconds : -1;
}

bool write_file(const std::string &path, const bytes &content) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool written = std::fwrite(content.data(), 1, content.size(), f) == content.size();
    return std::fclose(f) == 0 && written;
}

struct pairing {
    std::string what;
    const char *ours_from, *ours_to, *theirs_from, *theirs_to;
    const bytes *input;
    double goal;
};

// iconv(1) on a 100 MB file made of `text`, both ways: through the adapter
// (GCONV_PATH, which main has set) against iconv(1) with JOHAB, without it.
bool iconv1_rows(const std::pair<std::string, bytes> &text, int rounds) {
    constexpr size_t size = 100u << 20;
    bytes johab;
    while (johab.size() < size) johab.insert(johab.end(), text.second.begin(), text.second.end());
    bytes utf8, common;
    // Both sides convert back the UTF-8 that the adapter's Johab holds.
    if (convert_once("JOHAB", "UTF-8", johab, utf8) < 0 ||
        convert_once("UTF-8", "JOHAP92//IGNORE", utf8, common) < 0 ||
        convert_once("JOHAB", "UTF-8", common, utf8) < 0) {
        std::fprintf(stderr, "cannot prepare the 100 MB texts\n");
        return false;
    }
    char dir[] = "/tmp/gconv-bench.XXXXXX";
    if (mkdtemp(dir) == nullptr) return false;
    const std::string johab_file = std::string(dir) + "/text.johab";
    const std::string utf8_file = std::string(dir) + "/text.utf8";
    if (!write_file(johab_file, common) || !write_file(utf8_file, utf8)) return false;
    const std::string adapter = std::string("GCONV_PATH=") + ICV_BUILD_GCONV_DIR + " iconv";
    const std::string plain = "env -u GCONV_PATH iconv";
    const struct {
        const char *what, *ours, *theirs;
        const std::string *file;
        double goal;
    } rows[] = {
        {"Johab -> UTF-8", "-f JOHAP92 -t UTF-8", "-f JOHAB -t UTF-8", &johab_file, 8},
        {"UTF-8 -> Johab", "-f UTF-8 -t JOHAP92", "-f UTF-8 -t JOHAB", &utf8_file, 6},
    };
    std::printf(
        "\n%-36s %21s %21s %19s %6s\n",
        ("iconv(1), " + text.first + ", " + std::to_string(common.size() >> 20) + " MB").c_str(),
        "adapter s", "JOHAB s", "ratio", "goal");
    bool ok = true;
    for (const auto &row : rows) {
        std::vector<double> ours, theirs, ratios;
        for (int r = 0; r < rounds && ok; ++r) {
            const double a =
                run_seconds(adapter + " " + row.ours + " " + *row.file + " >/dev/null");
            const double b =
                run_seconds(plain + " " + row.theirs + " " + *row.file + " >/dev/null");
            ok = a > 0 && b > 0;
            ours.push_back(a);
            theirs.push_back(b);
            ratios.push_back(b / a);
        }
        if (!ok) {
            std::printf("%-36s iconv(1) failed\n", row.what);
            break;
        }
        const spread o = spread_of(ours), t = spread_of(theirs), q = spread_of(ratios);
        std::printf("%-36s %6.2f (%5.2f-%5.2f) %6.2f (%5.2f-%5.2f) %5.2fx (%.2f-%.2f) %5.1fx\n",
                    row.what, o.median, o.low, o.high, t.median, t.low, t.high, q.median, q.low,
                    q.high, row.goal);
    }
    unlink(johab_file.c_str());
    unlink(utf8_file.c_str());
    rmdir(dir);
    return ok;
}

}  // namespace

int main(int argc, char **argv) {
    setenv("GCONV_PATH", ICV_BUILD_GCONV_DIR, 1);
    const int rounds = argc > 1 ? atoi(argv[1]) : 9;
    const int iconv1_rounds = argc > 2 ? atoi(argv[2]) : 5;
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
            {name + ", Johab -> UTF-8", "JOHAP92", "UTF-8", "JOHAB", "UTF-8", johab, 8});
        pairings.push_back(
            {name + ", UTF-8 -> Johab", "UTF-8", "JOHAP92", "UTF-8", "JOHAB", &utf8_texts[i], 6});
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

    if (iconv1_rounds > 0 && !iconv1_rows(johab_texts.front(), iconv1_rounds)) return 1;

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
