#pragma once
// What one call costs, for benchmarks that compare two ways of doing a thing
// in the same iterations: the wall-clock time and the calling thread's
// processor time (the kernel's work for it included), which the time other
// processes take on a busy machine does not skew.
#include <time.h>

#include <chrono>

namespace testsupport {

inline double ThreadCpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Spent {
  double wall = 0, cpu = 0;
};

template <class F>
Spent Measure(F&& f) {
  const auto w0 = std::chrono::steady_clock::now();
  const double c0 = ThreadCpuSeconds();
  f();
  const double c1 = ThreadCpuSeconds();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count(), c1 - c0};
}

}  // namespace testsupport
