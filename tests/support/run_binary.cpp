#include "run_binary.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace orv::testing {

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return {};
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

ScratchDir::ScratchDir(const std::string& tag) {
  static int counter = 0;
  path_ = fs::temp_directory_path() /
          ("orvantis-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  fs::remove_all(path_);
  fs::create_directories(path_);
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

void ScratchDir::write(const std::string& name, const std::string& content) const {
  std::ofstream(path_ / name, std::ios::binary) << content;
}

void ScratchDir::copy_example(const std::string& name) const {
  fs::copy_file(fs::path(ORVANTIS_SOURCE_DIR) / "examples" / name, path_ / name,
                fs::copy_options::overwrite_existing);
}

std::string ScratchDir::read(const std::string& name) const { return slurp(path_ / name); }

BinaryRun run_orvantis(const ScratchDir& dir, const std::string& answers,
                       const std::vector<std::string>& args, int timeout_seconds) {
  const fs::path base = dir.path() / ".run";
  fs::create_directories(base);
  { std::ofstream(base / "answers", std::ios::binary) << answers; }
  const std::string program = std::string(ORVANTIS_BINARY_DIR) + "/orvantis";

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int in = ::open((base / "answers").c_str(), O_RDONLY);
    const int out = ::open((base / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open((base / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || ::chdir(dir.path().c_str()) != 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  BinaryRun r;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = slurp(base / "out");
  r.err = slurp(base / "err");
  r.report = slurp(dir.path() / "CALC.RES");
  fs::remove_all(base);
  return r;
}

std::string lf(const std::string& crlf) {
  std::string s;
  s.reserve(crlf.size());
  for (std::size_t i = 0; i < crlf.size(); ++i) {
    if (crlf[i] == '\r' && i + 1 < crlf.size() && crlf[i + 1] == '\n') continue;
    s += crlf[i];
  }
  return s;
}

std::string repository_file(const std::string& relative) {
  return slurp(fs::path(ORVANTIS_SOURCE_DIR) / relative);
}

}  // namespace orv::testing

namespace orv::testing {

std::string golden_difference(const std::string& relative, const std::string& actual) {
  const fs::path path = fs::path(ORVANTIS_SOURCE_DIR) / relative;
  if (const char* update = std::getenv("ORVANTIS_UPDATE_GOLDEN"); update && std::string(update) == "1") {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << actual;
    return {};
  }
  if (!fs::exists(path)) return relative + " does not exist (run with ORVANTIS_UPDATE_GOLDEN=1 to create it)";
  const std::string expected = slurp(path);
  if (expected == actual) return {};
  std::size_t i = 0;
  while (i < expected.size() && i < actual.size() && expected[i] == actual[i]) ++i;
  std::size_t line = 1;
  for (std::size_t k = 0; k < i; ++k) line += expected[k] == '\n';
  const auto around = [&](const std::string& s) {
    const std::size_t b = s.rfind('\n', i == 0 ? 0 : i - 1);
    const std::size_t start = b == std::string::npos ? 0 : b + 1;
    return s.substr(start, s.find('\n', i) - start);
  };
  return relative + " differs at line " + std::to_string(line) + ":\n  expected: " + around(expected) +
         "\n  actual:   " + around(actual);
}

}  // namespace orv::testing
