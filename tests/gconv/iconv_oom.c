/* iconv(3) through the adapter when memory runs out after iconv_open:
 *
 *   iconv_oom FROM TO THREADS < INPUT
 *
 * The program's own malloc, calloc and realloc (which the adapter and the
 * modules call as well) fail while `failing` is set. The input is converted
 * once with memory, then by THREADS threads at once, each with a conversion
 * opened beforehand, while every allocation fails: each must give the same
 * output and status, neither crash nor abort. Exit status 0 when all agree,
 * 1 when one differs. */
#include <errno.h>
#include <iconv.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

extern void *__libc_malloc(size_t size);
extern void *__libc_calloc(size_t count, size_t size);
extern void *__libc_realloc(void *old, size_t size);

static atomic_int failing;

void *malloc(size_t size) {
    if (atomic_load(&failing)) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_malloc(size);
}

void *calloc(size_t count, size_t size) {
    if (atomic_load(&failing)) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_calloc(count, size);
}

void *realloc(void *old, size_t size) {
    if (atomic_load(&failing)) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_realloc(old, size);
}

struct conversion {
    iconv_t cd;
    char *out;
    size_t out_len;
    int error; /* errno of a failed call, 0 when all went through */
};

static char *input;
static size_t input_len, room;
static pthread_barrier_t start;

/* The whole input in one call and the finish; no allocation of its own. */
static void run(struct conversion *c) {
    char *ip = input, *op = c->out;
    size_t il = input_len, ol = room;
    c->error = 0;
    if (iconv(c->cd, &ip, &il, &op, &ol) == (size_t)-1) c->error = errno;
    if (c->error == 0 && iconv(c->cd, NULL, NULL, &op, &ol) == (size_t)-1) c->error = errno;
    c->out_len = (size_t)(op - c->out);
}

static void *worker(void *arg) {
    pthread_barrier_wait(&start);
    run(arg);
    return NULL;
}

int main(int argc, char **argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: %s FROM TO THREADS < INPUT\n", argv[0]);
        return 2;
    }
    const long threads = strtol(argv[3], NULL, 10);
    input = malloc(1 << 20);
    input_len = fread(input, 1, 1 << 20, stdin);
    room = 4 * input_len + 16;
    struct conversion *c = calloc((size_t)threads + 1, sizeof *c);
    pthread_t *ids = calloc((size_t)threads, sizeof *ids);
    for (long i = 0; i <= threads; ++i) {
        c[i].cd = iconv_open(argv[2], argv[1]);
        c[i].out = malloc(room);
        if (c[i].cd == (iconv_t)-1 || c[i].out == NULL) {
            fprintf(stderr, "iconv_open(%s, %s): %s\n", argv[2], argv[1], strerror(errno));
            return 2;
        }
    }
    run(&c[0]); /* the reference, with memory */
    pthread_barrier_init(&start, NULL, (unsigned)threads + 1);
    for (long i = 1; i <= threads; ++i) pthread_create(&ids[i - 1], NULL, worker, &c[i]);
    atomic_store(&failing, 1);
    pthread_barrier_wait(&start);
    for (long i = 0; i < threads; ++i) pthread_join(ids[i], NULL);
    atomic_store(&failing, 0);

    int differ = 0;
    for (long i = 1; i <= threads; ++i) {
        if (c[i].error != c[0].error || c[i].out_len != c[0].out_len ||
            memcmp(c[i].out, c[0].out, c[0].out_len) != 0) {
            fprintf(stderr, "thread %ld without memory: %zu bytes, %s; with memory: %zu, %s\n", i,
                    c[i].out_len, strerror(c[i].error), c[0].out_len, strerror(c[0].error));
            differ = 1;
        }
    }
    if (c[0].out_len == 0) {
        fprintf(stderr, "no output at all\n");
        differ = 1;
    }
    for (long i = 0; i <= threads; ++i) {
        iconv_close(c[i].cd);
        free(c[i].out);
    }
    free(c);
    free(ids);
    free(input);
    return differ;
}
