/* The multibyte functions of the C library in a JOHAP92 locale, whose
 * conversions go through the adapter:
 *
 *   locale_mb LOCALE
 *
 * mbrtowc fed one byte at a time keeps a lead byte in its state and gives the
 * whole character with the next byte; mbsrtowcs, mbrlen, wcrtomb and
 * wcsrtombs convert whole strings; illegal input is EILSEQ. Exit status 0
 * when all is as expected, 1 otherwise (each difference on standard error),
 * 2 when the locale cannot be used. */
#include <errno.h>
#include <langinfo.h>
#include <locale.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

static int failures;

static void expect(int ok, const char *what) {
    if (!ok) {
        fprintf(stderr, "FAIL: %s\n", what);
        ++failures;
    }
}

/* mbrtowc over `bytes`, one byte per call: the results and characters. */
static void byte_at_a_time(const char *what, const char *bytes, size_t n, const long *results,
                           const wchar_t *chars) {
    mbstate_t state;
    memset(&state, 0, sizeof state);
    size_t next_char = 0;
    for (size_t i = 0; i < n; ++i) {
        wchar_t wc = 0;
        size_t r = mbrtowc(&wc, bytes + i, 1, &state);
        char message[160];
        snprintf(message, sizeof message, "%s: byte %zu gives %ld (U+%04lX), expected %ld", what, i,
                 (long)r, (unsigned long)wc, results[i]);
        expect((long)r == results[i] && (r != 1 || wc == chars[next_char]), message);
        if (r == 1) ++next_char;
        expect(mbsinit(&state) == (r != (size_t)-2), "mbsinit tells whether a byte waits");
    }
}

int main(int argc, char **argv) {
    if (argc != 2 || setlocale(LC_ALL, argv[1]) == NULL) {
        fprintf(stderr, "cannot use the locale %s\n", argc == 2 ? argv[1] : "(none)");
        return 2;
    }
    if (strcmp(nl_langinfo(CODESET), "JOHAP92") != 0) {
        fprintf(stderr, "the locale's charset is %s\n", nl_langinfo(CODESET));
        return 2;
    }

    /* "a", U+AC00, "b", U+3000 (D9 31). */
    static const char text[] = "\x61\x88\x61\x62\xd9\x31";
    static const long results[] = {1, -2, 1, 1, -2, 1};
    static const wchar_t chars[] = {L'a', 0xAC00, L'b', 0x3000};
    byte_at_a_time("a lead byte, then its trail byte", text, 6, results, chars);

    /* The same character in two calls of two bytes each. */
    mbstate_t state;
    memset(&state, 0, sizeof state);
    wchar_t wc = 0;
    expect(mbrtowc(&wc, "\x61\x88", 2, &state) == 1 && wc == L'a', "two bytes: first call");
    expect(mbrtowc(&wc, "\x88", 1, &state) == (size_t)-2, "two bytes: the lead byte waits");
    expect(mbrtowc(&wc, "\x61\x62", 2, &state) == 1 && wc == 0xAC00,
           "two bytes: the trail byte completes it");
    expect(mbrlen("\x88\x61", 2, &state) == 2, "mbrlen of a whole character");

    /* An illegal pair after a waiting lead byte, and an illegal pair alone. */
    memset(&state, 0, sizeof state);
    expect(mbrtowc(&wc, "\xd4", 1, &state) == (size_t)-2, "a stray lead byte waits");
    errno = 0;
    expect(mbrtowc(&wc, "\xa1", 1, &state) == (size_t)-1 && errno == EILSEQ,
           "with an illegal trail byte it is EILSEQ");
    memset(&state, 0, sizeof state);
    errno = 0;
    expect(mbrtowc(&wc, "\xd4\xa1", 2, &state) == (size_t)-1 && errno == EILSEQ,
           "an illegal pair is EILSEQ");

    /* Whole strings. */
    wchar_t wide[8] = {0};
    const char *src = "\x61\x88\x61\x62";
    memset(&state, 0, sizeof state);
    expect(mbsrtowcs(wide, &src, 8, &state) == 3 && wide[0] == L'a' && wide[1] == 0xAC00 &&
               wide[2] == L'b' && wide[3] == 0,
           "mbsrtowcs");
    char narrow[16] = {0};
    memset(&state, 0, sizeof state);
    expect(wcrtomb(narrow, 0xAC00, &state) == 2 && memcmp(narrow, "\x88\x61", 2) == 0,
           "wcrtomb of U+AC00");
    const wchar_t *wsrc = wide;
    memset(&state, 0, sizeof state);
    memset(narrow, 0, sizeof narrow);
    expect(wcsrtombs(narrow, &wsrc, sizeof narrow, &state) == 4 &&
               strcmp(narrow, "\x61\x88\x61\x62") == 0,
           "wcsrtombs");
    errno = 0;
    expect(wcrtomb(narrow, 0x20AC, &state) == (size_t)-1 && errno == EILSEQ,
           "wcrtomb of a character Johab lacks is EILSEQ");
    return failures != 0;
}
