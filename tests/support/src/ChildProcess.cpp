#include "testsupport/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const ChildOptions& options) {
  // The environment: this process's, changed as asked.
  std::map<std::string, std::string> all;
  for (char** e = environ; *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq) all[std::string(*e, static_cast<size_t>(eq - *e))] = eq + 1;
  }
  for (const auto& [key, value] : options.env) {
    if (value) {
      all[key] = *value;
    } else {
      all.erase(key);
    }
  }
  std::vector<std::string> envStrings;
  for (const auto& [key, value] : all) envStrings.push_back(key + "=" + value);
  std::vector<char*> envp;
  for (std::string& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::vector<std::string> argStrings{options.name.empty() ? program : options.name};
  argStrings.insert(argStrings.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  for (std::string& s : argStrings) argv.push_back(s.data());
  argv.push_back(nullptr);

  // Close-on-exec, so no other child keeps this one's pipes open.
  int in[2], out[2] = {-1, -1};
  if (pipe2(in, O_CLOEXEC) != 0) return;
  int outputFd = -1;
  if (options.outputFile.empty()) {
    if (pipe2(out, O_CLOEXEC) != 0) {
      close(in[0]);
      close(in[1]);
      return;
    }
    outputFd = out[1];
  } else {
    outputFd = open(options.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  }

  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    if (outputFd >= 0) {
      dup2(outputFd, 1);
      if (options.errorToOutput) dup2(outputFd, 2);
    }
    if (!options.workingFolder.empty() && chdir(options.workingFolder.c_str()) != 0) _exit(126);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(in[0]);
  if (outputFd >= 0) close(outputFd);
  toChild_ = in[1];
  fromChild_ = out[0];
  if (pid > 0) {
    pid_ = pid;
  } else {
    CloseInput();
    if (fromChild_ >= 0) close(fromChild_);
    fromChild_ = -1;
  }
}

ChildProcess::~ChildProcess() {
  Kill();
  CloseInput();
  if (fromChild_ >= 0) close(fromChild_);
}

std::optional<std::string> ChildProcess::ReadLine(int timeoutMs) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const size_t nl = pending_.find('\n');
    if (nl != std::string::npos) {
      std::string line = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    if (fromChild_ < 0) return std::nullopt;
    const int left = MillisecondsLeft(end);
    if (left == 0) return std::nullopt;
    pollfd p{fromChild_, POLLIN, 0};
    const int ready = poll(&p, 1, left);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    char buffer[512];
    const ssize_t n = read(fromChild_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    pending_.append(buffer, static_cast<size_t>(n));
  }
}

std::string ChildProcess::ReadAll(int timeoutMs) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (fromChild_ >= 0) {
    const int left = MillisecondsLeft(end);
    if (left == 0) break;
    pollfd p{fromChild_, POLLIN, 0};
    const int ready = poll(&p, 1, left);
    if (ready <= 0) continue;
    char buffer[512];
    const ssize_t n = read(fromChild_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending_.append(buffer, static_cast<size_t>(n));
  }
  std::string all;
  all.swap(pending_);
  return all;
}

bool ChildProcess::WriteLine(const std::string& line) {
  if (toChild_ < 0) return false;
  const std::string text = line + "\n";
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(toChild_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

void ChildProcess::CloseInput() {
  if (toChild_ >= 0) close(toChild_);
  toChild_ = -1;
}

std::optional<int> ChildProcess::Wait(int timeoutMs) {
  if (exited_) return exitCode_;
  if (pid_ <= 0) return std::nullopt;
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // A descriptor that becomes readable when the process ends, so that the
  // end is seen at once; without one, the wait looks every few milliseconds.
  const int ended = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  int status = 0;
  std::optional<int> result;
  for (;;) {
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      pid_ = -1;
      exited_ = true;
      exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
      result = exitCode_;
      break;
    }
    if (r < 0 && errno != EINTR) {
      pid_ = -1;
      break;
    }
    const int left = MillisecondsLeft(end);
    if (left == 0) {
      Kill();
      break;
    }
    if (ended >= 0) {
      pollfd p{ended, POLLIN, 0};
      poll(&p, 1, left);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  if (ended >= 0) close(ended);
  return result;
}

void ChildProcess::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

}  // namespace testsupport
