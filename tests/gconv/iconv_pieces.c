/* Converts standard input to standard output through iconv(3), the way a
 * careful program does, with the output room of every call and the input
 * offered in pieces chosen on the command line:
 *
 *   iconv_pieces FROM TO [ROOM [PIECE [THREADS REPEAT open|keep]]]
 *
 * ROOM 0 (default) is room for the whole output, PIECE 0 the whole input at
 * once. A call that can make no progress in ROOM bytes is given twice the room
 * until it can. Errors go to standard error as "EILSEQ at N", "EINVAL at N"
 * (N the input offset), and make the exit status 1; with //IGNORE an EILSEQ
 * that comes after some progress is noted as "EILSEQ reported"
 * and the conversion goes on (as with the C library's own converters, such an
 * EILSEQ may come before all the input is used up).
 * With THREADS, that many threads convert the input REPEAT times each, either
 * opening a conversion for every repetition (open) or keeping one (keep), and
 * every result must equal the first single-threaded one; the output then is
 * that result. */
#include <errno.h>
#include <iconv.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

struct buffer {
    char *data;
    size_t len, cap;
};

static void append(struct buffer *b, const char *p, size_t n) {
    if (n == 0) return;
    if (b->len + n > b->cap) {
        b->cap = (b->len + n) * 2 + 64;
        b->data = realloc(b->data, b->cap);
        if (b->data == NULL) abort();
    }
    memcpy(b->data + b->len, p, n);
    b->len += n;
}

static const char *from_code, *to_code;
static char *input;
static size_t input_len, room, piece;

/* 0 on success; otherwise the message is in `why`. */
static int convert(iconv_t cd, struct buffer *out, char *why, size_t why_size) {
    size_t call_room = room != 0 ? room : input_len * 4 + 16;
    char *chunk = malloc(call_room);
    size_t pos = 0, offered = piece != 0 && piece < input_len ? piece : input_len;
    int status = 0;
    why[0] = '\0';
    for (;;) {
        char *ip = input + pos, *op = chunk;
        size_t il = offered - pos, ol = call_room;
        size_t r = iconv(cd, &ip, &il, &op, &ol);
        int err = errno;
        append(out, chunk, (size_t)(op - chunk));
        int progress = ip != input + pos || op != chunk;
        pos = (size_t)(ip - input);
        if (r == (size_t)-1 && err == E2BIG) {
            if (!progress) {
                call_room *= 2;
                chunk = realloc(chunk, call_room);
            } else if (room != 0) {
                call_room = room;
            }
            continue;
        }
        if (r == (size_t)-1 && err == EILSEQ && strstr(to_code, "//IGNORE") && progress) {
            if (strstr(why, "EILSEQ reported") == NULL)
                snprintf(why, why_size, "EILSEQ reported\n");
            status = 1;
            r = 0;
        }
        if (r == (size_t)-1 && err == EINVAL && offered < input_len) r = 0;
        if (r == (size_t)-1) {
            snprintf(why, why_size, "%s at %zu\n",
                     err == EILSEQ   ? "EILSEQ"
                     : err == EINVAL ? "EINVAL"
                                     : strerror(err),
                     pos);
            status = 1;
            break;
        }
        if (offered == input_len && pos == input_len) break;
        offered = piece != 0 && offered + piece < input_len ? offered + piece : input_len;
    }
    /* The finish, as for a stateful target. */
    char *op = chunk;
    size_t ol = call_room;
    if (iconv(cd, NULL, NULL, &op, &ol) == (size_t)-1) {
        snprintf(why, why_size, "flush: %s\n", strerror(errno));
        status = 1;
    }
    append(out, chunk, (size_t)(op - chunk));
    free(chunk);
    return status;
}

static iconv_t open_or_die(void) {
    iconv_t cd = iconv_open(to_code, from_code);
    if (cd == (iconv_t)-1) {
        fprintf(stderr, "iconv_open(%s, %s): %s\n", to_code, from_code, strerror(errno));
        exit(2);
    }
    return cd;
}

static struct buffer reference;
static char reference_why[128];
static int reference_status;
static long repeat;
static int open_each;

static void *worker(void *arg) {
    (void)arg;
    iconv_t cd = open_each ? (iconv_t)-1 : open_or_die();
    for (long i = 0; i < repeat; ++i) {
        if (open_each) cd = open_or_die();
        struct buffer out = {0};
        char why[128];
        int status = convert(cd, &out, why, sizeof why);
        int same = status == reference_status && strcmp(why, reference_why) == 0 &&
                   out.len == reference.len && memcmp(out.data, reference.data, out.len) == 0;
        free(out.data);
        if (open_each) iconv_close(cd);
        if (!same) return (void *)1;
    }
    if (!open_each) iconv_close(cd);
    return NULL;
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s FROM TO [ROOM [PIECE [THREADS REPEAT open|keep]]]\n", argv[0]);
        return 2;
    }
    from_code = argv[1];
    to_code = argv[2];
    room = argc > 3 ? strtoul(argv[3], NULL, 10) : 0;
    piece = argc > 4 ? strtoul(argv[4], NULL, 10) : 0;
    struct buffer in = {0};
    char block[65536];
    size_t n;
    while ((n = fread(block, 1, sizeof block, stdin)) > 0) append(&in, block, n);
    input = in.data != NULL ? in.data : block;
    input_len = in.len;

    iconv_t cd = open_or_die();
    reference_status = convert(cd, &reference, reference_why, sizeof reference_why);
    iconv_close(cd);

    if (argc > 7) {
        long threads = strtol(argv[5], NULL, 10);
        repeat = strtol(argv[6], NULL, 10);
        open_each = strcmp(argv[7], "open") == 0;
        pthread_t *ids = calloc((size_t)threads, sizeof *ids);
        for (long i = 0; i < threads; ++i) pthread_create(&ids[i], NULL, worker, NULL);
        int differ = 0;
        for (long i = 0; i < threads; ++i) {
            void *result;
            pthread_join(ids[i], &result);
            differ |= result != NULL;
        }
        free(ids);
        if (differ) {
            fprintf(stderr, "a thread's result differs from the single-threaded one\n");
            return 3;
        }
    }
    fwrite(reference.data, 1, reference.len, stdout);
    fputs(reference_why, stderr);
    return reference_status;
}
