// Counting allocation wrappers of the fault-injection module build. The
// header is forced into this file too; the wrappers themselves call the real
// allocator.
#include "fault_alloc.h"

#undef calloc
#undef malloc
#undef free

#define FAULT_ALLOC_EXPORT __attribute__((visibility("default")))

namespace {

// Plain counters: the allocation-failure tests drive one handle at a time.
long fail_at_attempt = 0;
long attempts = 0;
long live_blocks = 0;

bool next_attempt_fails() {
    ++attempts;
    return fail_at_attempt != 0 && attempts == fail_at_attempt;
}

void *counted(void *block) {
    if (block != nullptr) ++live_blocks;
    return block;
}

}  // namespace

extern "C" {

FAULT_ALLOC_EXPORT void *fault_alloc_calloc(size_t count, size_t size) {
    if (next_attempt_fails()) return nullptr;
    return counted(calloc(count, size));
}

FAULT_ALLOC_EXPORT void *fault_alloc_malloc(size_t size) {
    if (next_attempt_fails()) return nullptr;
    return counted(malloc(size));
}

FAULT_ALLOC_EXPORT void fault_alloc_free(void *block) {
    if (block != nullptr) --live_blocks;
    free(block);
}

FAULT_ALLOC_EXPORT void fault_alloc_arm(long fail_at) {
    fail_at_attempt = fail_at;
    attempts = 0;
}

FAULT_ALLOC_EXPORT long fault_alloc_attempts(void) { return attempts; }

FAULT_ALLOC_EXPORT long fault_alloc_live_blocks(void) { return live_blocks; }

}  // extern "C"
