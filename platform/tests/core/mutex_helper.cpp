// Takes the named mutex given as argv[1] and reports on stdout whether it
// already existed ("exists" or "created"); then waits for a line on stdin
// (or its end) before exiting, holding the mutex meanwhile.
#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::u16string name = winport::ToUtf16(argv[1]);
  HANDLE m = CreateMutexW(nullptr, TRUE, name.c_str());
  bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
  std::printf("%s\n", !m ? "failed" : existed ? "exists" : "created");
  std::fflush(stdout);
  char line[16];
  (void)std::fgets(line, sizeof line, stdin);
  if (m) CloseHandle(m);
  return 0;
}
