// A loadable module for the loader tests.
#include <windows.h>

extern "C" __attribute__((visibility("default"))) int WinportTestAdd(int a, int b) { return a + b; }
extern "C" __attribute__((visibility("default"))) const WCHAR* WinportTestName() { return u"test module"; }
