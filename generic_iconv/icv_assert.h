// ICV_ASSERT: the contracts between the engine and the encodings are checked
// in every build of the module, whatever NDEBUG says. A failure is reported
// through the C library's assertion routine, so it reads as assert's would:
// the expression, the source unit, the line and the routine, which is the
// enclosing function unless a second argument names another one (for checks
// that sit in a helper of that routine).
#ifndef ICV_ASSERT_H
#define ICV_ASSERT_H

// The C library's assertion routine; <assert.h> declares it only without NDEBUG.
extern "C" void __assert_fail(const char *assertion, const char *file, unsigned int line,
                              const char *function) noexcept __attribute__((__noreturn__));

#define ICV_ASSERT(expr, ...)                                                                \
    (static_cast<bool>(expr)                                                                 \
         ? static_cast<void>(0)                                                              \
         : __assert_fail(#expr, __FILE__, __LINE__,                                          \
                         ICV_ASSERT_ROUTINE_(__VA_ARGS__ __VA_OPT__(, ) __PRETTY_FUNCTION__)))
#define ICV_ASSERT_ROUTINE_(routine, ...) routine

#endif
