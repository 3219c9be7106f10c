#pragma once
// A helper program started by a test: its standard input is a pipe the test
// writes to or closes, its standard output (and error) a pipe the test reads
// lines from, or a file. Every wait has a bound that only catches hangs; the
// process is killed and reaped when the object goes.
#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct ChildOptions {
  std::vector<std::string> args;  // after the program's own name
  std::string name;               // the program's own name (argv[0]); empty: its path
  // Added to (or replacing) this process's environment; a value of nullopt
  // removes the variable.
  std::map<std::string, std::optional<std::string>> env;
  std::string workingFolder;  // empty: this process's
  std::string outputFile;     // empty: stdout and stderr to a pipe (ReadLine)
  bool errorToOutput = true;  // false: stderr stays this process's
};

class ChildProcess {
 public:
  ChildProcess(const std::string& program, const ChildOptions& options = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0 || exited_; }
  pid_t pid() const { return pid_; }

  // The next line of output without its line end; nullopt when the output
  // ended or no line came within the bound.
  std::optional<std::string> ReadLine(int timeoutMs = 30000);
  // Everything the process writes until its output ends (or the bound
  // passes), the last line also when it has no line end.
  std::string ReadAll(int timeoutMs = 30000);
  bool WriteLine(const std::string& line);
  void CloseInput();

  // The exit code (a signal gives 1000 + its number); nullopt when the
  // process is still running after the bound (it is then killed).
  std::optional<int> Wait(int timeoutMs = 60000);
  void Kill();

 private:
  pid_t pid_ = -1;
  int toChild_ = -1;
  int fromChild_ = -1;
  bool exited_ = false;
  int exitCode_ = 0;
  std::string pending_;
};

}  // namespace testsupport
