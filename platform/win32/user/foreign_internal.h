#pragma once
// Windows of other processes, shared by the registry of published window
// lists (foreign_registry.cpp), the server answering other processes about
// this process's windows (foreign_server.cpp) and the asking side
// (foreign.cpp).
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace winport::foreign {

// ---- The exchange: one fixed-size request, one fixed-size reply ----

constexpr uint32_t kRequestMagic = 0x57504652;  // "WPFR"
constexpr uint32_t kReplyMagic = 0x57504641;    // "WPFA"
constexpr uint16_t kVersion = 1;
constexpr uint16_t kOpQuery = 1;       // does the window exist (and on which thread)
constexpr uint16_t kOpForeground = 2;  // bring the window to the front
constexpr uint32_t kStatusNoWindow = 0;
constexpr uint32_t kStatusOk = 1;

struct Request {
  uint32_t magic;
  uint16_t version;
  uint16_t op;
  uint64_t hwnd;
};
struct Reply {
  uint32_t magic;
  uint32_t status;
  uint32_t thread;
  uint32_t reserved;
};
static_assert(sizeof(Request) == 16 && sizeof(Reply) == 16);

// How long, in ms of real time, one side waits for the other: the asker for
// its reply, the server for a request on a connection it accepted.
// WINPORT_FOREIGN_TIMEOUT_MS (1 to 600000) replaces the default, for slow
// or heavily loaded machines.
int ExchangeTimeoutMs();

// The abstract socket name of process `pid` of this user.
socklen_t SocketAddress(pid_t pid, sockaddr_un& addr);
// The peer of a connected socket is this user (and process `pid`, unless 0).
bool PeerIs(int fd, pid_t pid);

// Starts answering other processes, once per process; returns once the
// server can answer (false when the socket cannot be had).
bool StartServer();

// ---- The registry: one file per process listing its windows ----

constexpr size_t kMaxWindowsPerFile = 64;
constexpr size_t kMaxTextUnits = 1024;

struct ListedWindow {
  uint64_t hwnd = 0;
  std::u16string cls;
  std::u16string title;
};

// The registry folder ("" when it cannot be used); made private when
// `create`.
std::string RegistryFolder(bool create);
std::string FileText(const std::u16string& desktop, const std::vector<ListedWindow>& windows);
// Parses a registry file; false for anything malformed.
bool ParseFile(std::string_view text, std::u16string& desktop, std::vector<ListedWindow>& windows);
// Replaces `path` (in `folder`) with `text`, atomically.
bool WriteFileAtomically(const std::string& folder, const std::string& path, const std::string& text);
// The processes other than this one with a file in the open registry
// folder, in ascending order.
std::vector<pid_t> ListedProcesses(int dirFd);
// Reads a registry file of this user; false for anything but a small
// regular file owned by the user.
bool ReadRegistryFile(int dirFd, pid_t pid, std::string& text);

}  // namespace winport::foreign
