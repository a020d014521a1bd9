// Every input file is read once: a pipe (FIFO) in place of the data table or
// a counting file is read, not waited on a second time, and the digest the
// results record is that of the bytes the run used.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/sha256.h"
#include "errors_page.h"
#include "program_fixture.h"

namespace orv::testing {
namespace {

// A FIFO at `name` in `dir` that gives `bytes` to the first reader that
// opens it, then is ended; a second open would wait for ever, and the run
// with it, until the test's time limit.
class OnePipe {
 public:
  OnePipe(const ScratchDir& dir, const std::string& name, std::string bytes) : path_((dir.path() / name).string()) {
    ::unlink(path_.c_str());
    EXPECT_EQ(::mkfifo(path_.c_str(), 0600), 0);
    writer_ = std::thread([this, bytes = std::move(bytes)] {
      const int fd = ::open(path_.c_str(), O_WRONLY);
      if (fd < 0) return;
      for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += std::size_t(n);
      }
      ::close(fd);
    });
  }
  ~OnePipe() {
    // A run that never opened the pipe leaves the writer waiting: open it.
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
    writer_.join();
    if (fd >= 0) ::close(fd);
  }

 private:
  std::string path_;
  std::thread writer_;
};

std::string bytes_of(const ScratchDir& dir, const std::string& name) {
  std::ifstream in(dir.path() / name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ReadOnce, APipeInPlaceOfAnInputIsReadOnceAndItsBytesAreTheDigest) {
  struct Case {
    const char* what;
    const char* piped;  // the example file given through a pipe
    std::vector<std::string> args;
    bool dialogue;
  };
  for (const Case& c : {
           Case{"the table of the dialogue", "DONNE.TAB", {"--table", "pipe", "--results", "r.json"}, true},
           Case{"the sources file of the dialogue", "small-src.dat", {"--results", "r.json"}, true},
           Case{"the table of a measurement file", "DONNE.TAB", {"--table", "pipe", "--results", "r.json", "run", "m.toml"}, false},
           Case{"the sources file of a measurement file", "small-src.dat", {"--results", "r.json", "run", "m.toml"}, false},
       }) {
    SCOPED_TRACE(c.what);
    ScratchDir dir("read-once");
    copy_examples(dir);
    const std::string bytes = bytes_of(dir, c.piped);
    const bool sources = std::string(c.piped) == "small-src.dat";
    std::string answers = repository_file("examples/small-activity.answers");
    if (sources) answers.replace(answers.find("small-src.dat"), 13, "pipe");
    dir.write("m.toml", std::string("job = \"activity\"\nnuclide = 1\nscintillator = 1\nstatistics = \"binomial\"\n"
                                    "L = 0.05\n[counting]\nbackground = \"small-bkg.dat\"\nsources = \"") +
                            (sources ? "pipe" : "small-src.dat") + "\"\n[closing]\nfinal_table = false\n");
    OnePipe pipe(dir, "pipe", bytes);
    const BinaryRun r = run_orvantis(dir, c.dialogue ? answers : "", c.args, 60);
    EXPECT_FALSE(r.signalled) << "the run waited on the pipe: " << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(bytes_of(dir, "r.json").find(sha256_hex(bytes)), std::string::npos);
  }
}

// A FIFO nobody writes to is refused after a few seconds, not waited on.
TEST(ReadOnce, APipeWithoutAWriterIsNotWaitedOn) {
  ScratchDir dir("read-once-empty");
  copy_examples(dir);
  ASSERT_EQ(::mkfifo((dir.path() / "silent").c_str(), 0600), 0);
  const BinaryRun r = run_orvantis(dir, repository_file("examples/small-activity.answers"), {"--table", "silent"}, 30);
  EXPECT_FALSE(r.signalled);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err, "silent: is a pipe that nothing wrote to within 5 s, and is not read.\n");
  EXPECT_EQ(unlisted(program_messages(r.err, r.out), r.status), "");
}

}  // namespace
}  // namespace orv::testing
