// The texture object logs every texture it makes: not wanted in the
// benchmark's report.
#include <velmoria/DebugInfo.h>

namespace {

int Quiet(const WCHAR*, const WCHAR*) { return 0; }
const bool kQuiet = (SetErrorCatcher(&Quiet), true);

}  // namespace
