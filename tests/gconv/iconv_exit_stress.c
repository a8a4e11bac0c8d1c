/* Threads that convert through iconv(3) while the process exits:
 *
 *   iconv_exit_stress THREADS LINES < JOHAB-TEXT
 *
 * Each thread converts the text JOHAP92 -> UTF-8 -> JOHAP92 and JOHAP92 ->
 * UCS-2BE over and over, each time with conversions of its own, and checks
 * that the round trip gives the text back (exit status 3 if not). Once every
 * thread has converted at least once, main writes LINES numbered lines to
 * buffered standard output and returns while the threads go on: the exit
 * handlers then run beside conversions in progress, and nothing written may
 * be lost. */
#include <errno.h>
#include <iconv.h>
#include <pthread.h>
#include <sched.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static char *text;
static size_t text_len;
static atomic_long conversions;

/* The whole of in converted into out (room for 4 bytes per input byte);
 * the output length, or -1. */
static long convert(const char *to, const char *from, const char *in, size_t in_len, char *out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == (iconv_t)-1) return -1;
    char *ip = (char *)in, *op = out;
    size_t il = in_len, ol = 4 * in_len + 16;
    long n = iconv(cd, &ip, &il, &op, &ol) == (size_t)-1 || il != 0 ? -1 : (long)(op - out);
    iconv_close(cd);
    return n;
}

static void *worker(void *arg) {
    (void)arg;
    char *utf8 = malloc(4 * text_len + 16), *back = malloc(4 * text_len + 16);
    if (utf8 == NULL || back == NULL) _exit(4);
    for (;;) {
        long n = convert("UTF-8", "JOHAP92", text, text_len, utf8);
        long m = n < 0 ? -1 : convert("JOHAP92", "UTF-8", utf8, (size_t)n, back);
        long u = convert("UCS-2BE", "JOHAP92", text, text_len, utf8);
        if (m != (long)text_len || memcmp(back, text, text_len) != 0 || u < 0) _exit(3);
        atomic_fetch_add(&conversions, 1);
    }
    return NULL;
}

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s THREADS LINES < JOHAB-TEXT\n", argv[0]);
        return 2;
    }
    long threads = strtol(argv[1], NULL, 10), lines = strtol(argv[2], NULL, 10);
    text = malloc(1 << 16);
    if (text == NULL) return 4;
    text_len = fread(text, 1, 1 << 16, stdin);
    for (long i = 0; i < threads; ++i) {
        pthread_t id;
        if (pthread_create(&id, NULL, worker, NULL) != 0) return 4;
        pthread_detach(id);
    }
    while (atomic_load(&conversions) < threads) sched_yield();
    for (long i = 0; i < lines; ++i) printf("line %ld\n", i);
    return 0; /* the threads are still converting */
}
