// Timing goals hold in the Release build on its own. Under valgrind or the sanitizers
// everything runs many times slower, so there only the results are checked.
#pragma once

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#endif

namespace zk::test {

inline bool TimingAsserted() {
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
  return false;
#elif defined(RUNNING_ON_VALGRIND)
  return !RUNNING_ON_VALGRIND;
#else
  return true;
#endif
}

// Under valgrind the largest inputs shrink to a size that still takes the same paths:
// everything there costs fifty times more, and only the results are checked.
inline bool UnderValgrind() {
#if defined(RUNNING_ON_VALGRIND)
  return RUNNING_ON_VALGRIND;
#else
  return false;
#endif
}

}  // namespace zk::test
