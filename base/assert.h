// GLIMMER_ASSERT: an invariant a fast path relies on (a row's width, a buffer's bounds,
// a count of lines), checked where a fault is looked for and free where it is not.
// It is checked in a debug build (no NDEBUG) and in a sanitizer build
// (GLIMMER_CHECK_INVARIANTS, set by the build with GLIMMER_SANITIZE, whatever its build
// type); elsewhere the condition is not even evaluated, so a release build is the same
// code with it or without it. A broken invariant names itself and aborts.
#pragma once

#if !defined(NDEBUG) || defined(GLIMMER_CHECK_INVARIANTS)

#include <cstdio>
#include <cstdlib>

namespace base::detail {
[[noreturn]] inline void invariantBroken(const char* condition, const char* file,
                                         int line) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, condition);
  std::abort();
}
}  // namespace base::detail

#define GLIMMER_ASSERT(condition)     \
  ((condition) ? static_cast<void>(0) \
               : ::base::detail::invariantBroken(#condition, __FILE__, __LINE__))

#else

#define GLIMMER_ASSERT(condition) static_cast<void>(0)

#endif
