// The frames are drawn headless (the back buffer is kept), unless the
// environment names a backend.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include <velmoria/DebugInfo.h>

namespace {
// The texture object logs every texture it makes; not wanted in the report.
int Quiet(const WCHAR*, const WCHAR*) { return 0; }
[[maybe_unused]] int Loud(const WCHAR* s, const WCHAR* t) { for (; *t; ++t) fputc(*t < 128 ? char(*t) : 63, stderr); return 0; }
}  // namespace

int main(int argc, char** argv) {
  setenv("WINPORT_BACKEND", "headless", 0);
  SetErrorCatcher(getenv("BENCH_LOUD") ? &Loud : &Quiet);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
