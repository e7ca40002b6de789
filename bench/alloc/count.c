/* Counts the heap allocations of a running program: preloaded (LD_PRELOAD), it wraps glibc's
 * malloc family, and on SIGUSR2 writes "allocations N" to standard error. A benchmark signals
 * before and after a batch of requests and divides the difference by the batch size. */
#define _GNU_SOURCE
#include <signal.h>
#include <stddef.h>
#include <stdatomic.h>
#include <string.h>
#include <unistd.h>

extern void* __libc_malloc(size_t);
extern void* __libc_calloc(size_t, size_t);
extern void* __libc_realloc(void*, size_t);
extern void* __libc_memalign(size_t, size_t);
extern void __libc_free(void*);

static atomic_ulong allocations;

void* malloc(size_t n)
{
    atomic_fetch_add_explicit(&allocations, 1, memory_order_relaxed);
    return __libc_malloc(n);
}

void* calloc(size_t n, size_t size)
{
    atomic_fetch_add_explicit(&allocations, 1, memory_order_relaxed);
    return __libc_calloc(n, size);
}

void* realloc(void* p, size_t n)
{
    atomic_fetch_add_explicit(&allocations, 1, memory_order_relaxed);
    return __libc_realloc(p, n);
}

int posix_memalign(void** out, size_t align, size_t n)
{
    atomic_fetch_add_explicit(&allocations, 1, memory_order_relaxed);
    void* p = __libc_memalign(align, n);
    if (!p)
        return 12; /* ENOMEM */
    *out = p;
    return 0;
}

void* aligned_alloc(size_t align, size_t n)
{
    atomic_fetch_add_explicit(&allocations, 1, memory_order_relaxed);
    return __libc_memalign(align, n);
}

void free(void* p) { __libc_free(p); }

static void report(int sig)
{
    (void)sig;
    char text[48] = "allocations ";
    char digits[24];
    size_t n = 0;
    unsigned long v = atomic_load(&allocations);
    do {
        digits[n++] = (char)('0' + v % 10);
        v /= 10;
    } while (v);
    size_t at = strlen(text);
    while (n)
        text[at++] = digits[--n];
    text[at++] = '\n';
    (void)!write(2, text, at);
}

__attribute__((constructor)) static void install(void)
{
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = report;
    sa.sa_flags = SA_RESTART;
    sigaction(SIGUSR2, &sa, NULL);
}
