// The frames are drawn headless (the back buffer is kept), unless the
// environment names a backend.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include <velmoria/DebugInfo.h>

namespace {
// The texture object logs every texture it makes; not wanted in the report.
int Quiet(const WCHAR*, const WCHAR*) { return 0; }
}  // namespace

int main(int argc, char** argv) {
  setenv("WINPORT_BACKEND", "headless", 0);
  SetErrorCatcher(&Quiet);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
