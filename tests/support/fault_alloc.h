/* Forced into every source of the fault-injection build of the module
 * (-include): the module's own allocations go through counting wrappers that
 * can be told to fail, and every free is counted against them. The module's
 * sources stay as they are. */
#ifndef FAULT_ALLOC_H
#define FAULT_ALLOC_H

#include <stdlib.h>

#ifdef __cplusplus
extern "C" {
#endif

void *fault_alloc_calloc(size_t count, size_t size);
void *fault_alloc_malloc(size_t size);
void fault_alloc_free(void *block);

/* Control, exported from the module for the tests. After arming with n > 0
 * the n-th allocation from then on fails (and only that one); n == 0 lets
 * every allocation succeed. Arming restarts the allocation count. */
void fault_alloc_arm(long fail_at);
/* Allocations attempted since the last arming, failed ones included. */
long fault_alloc_attempts(void);
/* Blocks handed out and not yet freed, since the module was loaded. */
long fault_alloc_live_blocks(void);

#ifdef __cplusplus
}
#endif

#define calloc fault_alloc_calloc
#define malloc fault_alloc_malloc
#define free fault_alloc_free

#endif
