// Runs an outside tool of the tests (python3, chromium) with a fixed argument
// list and collects its status and what it printed.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace orv::testing {

struct CommandRun {
  int status = -1;     // exit status; -1 when it could not be started or was killed
  std::string output;  // standard output and standard error together
};

// `args[0]` is looked up on PATH. Killed after `timeout_seconds`.
inline CommandRun run_command(const std::vector<std::string>& args, int timeout_seconds = 120) {
  CommandRun r;
  const std::filesystem::path log = std::filesystem::temp_directory_path() /
                                    ("orvantis-command-" + std::to_string(::getpid()) + ".log");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return r;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  int status = 0;
  bool killed = false;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      killed = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::ifstream in(log, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  r.output = text.str();
  std::filesystem::remove(log);
  r.status = !killed && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// A program on PATH (the first of `names` found), or "".
inline std::string on_path(const std::vector<std::string>& names) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return "";
  for (const std::string& name : names) {
    std::stringstream folders(path);
    std::string folder;
    while (std::getline(folders, folder, ':'))
      if (!folder.empty() && ::access((folder + "/" + name).c_str(), X_OK) == 0)
        return folder + "/" + name;
  }
  return "";
}

// Headless Chromium (Debian chromium) on the page `page` with `what`
// (--screenshot=PNG, --print-to-pdf=PDF, a window size), logging every console
// message; as root it only starts without its sandbox. "" when there is no
// Chromium.
inline std::string chromium() { return on_path({"chromium", "chromium-browser"}); }
inline CommandRun run_chromium(const std::vector<std::string>& what, const std::filesystem::path& page) {
  // A profile of its own, removed afterwards: tests run in parallel.
  static int runs = 0;
  const std::filesystem::path profile = std::filesystem::temp_directory_path() /
      ("orvantis-chromium-" + std::to_string(::getpid()) + "-" + std::to_string(runs++));
  std::vector<std::string> args = {chromium(), "--headless", "--disable-gpu", "--enable-logging=stderr", "--v=0",
                                   "--user-data-dir=" + profile.string()};
  if (::geteuid() == 0) args.push_back("--no-sandbox");
  args.insert(args.end(), what.begin(), what.end());
  args.push_back("file://" + page.string());
  CommandRun r = run_command(args, 120);
  std::error_code ignored;
  std::filesystem::remove_all(profile, ignored);
  return r;
}

// The console messages in Chromium's log, one a line.
inline std::string console_lines(const std::string& log) {
  std::string found;
  std::stringstream lines(log);
  for (std::string line; std::getline(lines, line);)
    if (line.find(":CONSOLE") != std::string::npos) found += line + "\n";
  return found;
}

}  // namespace orv::testing
