// fontconfig leaks a few hundred bytes while it parses its configuration
// (a fault of the library, seen with a program that only matches one
// pattern); the leak checker of the sanitizer build is told to ignore it in
// the programs that use fonts.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
