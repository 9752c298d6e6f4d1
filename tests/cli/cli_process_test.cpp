// dovar7-cli as a program: what signals, limits and file modes do to a run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "testing/screen_fixture.h"
#include "util/shift_jis.h"

namespace dovar7 {
namespace {

namespace fs = std::filesystem;

struct ProgramRun {
  int status = -1;  // exit status; -1 when ended by a signal
  int signal = 0;
  std::string err;
};

enum class Stderr { kCaptured, kReaderGone };

// Runs `argv` in the folder `dir`; `in_child` runs in the new process before
// the program starts.
ProgramRun RunProgram(const fs::path& dir, const std::vector<std::string>& argv, Stderr stderr_mode,
                      const std::function<void()>& in_child = {}) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  // Closed before the program starts, so that its first write finds no reader.
  if (stderr_mode == Stderr::kReaderGone) ::close(fds[0]);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::dup2(fds[1], STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    if (in_child) in_child();
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  ProgramRun run;
  if (stderr_mode == Stderr::kCaptured) {
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) {
      run.err.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  return run;
}

// The result file of a run of the store of WriteOneHit.
std::string OneHitResult() {
  return Utf8ToSjis(
      " 20250523 \r\n 1 \r\n1,\"1301\",\"テスト一号\",\"プライム\",2000.5,123456.5,0\r\n");
}

TEST(CliProcessTest, ResultIsWrittenWhenTheReaderOfStandardErrorHasGone) {
  testing::ScreenStore store;
  testing::WriteOneHit(store);
  const ProgramRun run = RunProgram(store.root(), {DOVAR7_CLI_BINARY}, Stderr::kReaderGone);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(store.Read("DOVar7.TXT"), OneHitResult());
}

TEST(CliProcessTest, FileSizeLimit) {
  // The universe (two 70-byte records) exceeds both limits; the result
  // (69 bytes) fits the first only.
  const struct {
    const char* name;
    rlim_t limit;
    int want_status;
    const char* want_err;
    bool want_result;
  } cases[] = {
      {"universe too large: screened from memory", 100, 0, "KENKUBUN.TBL", true},
      {"result too large: an error, the earlier result kept", 40, 1, "DOVar7.TXT", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScreenStore store;
    testing::WriteOneHit(store);
    store.Write("DOVar7.TXT", "earlier");
    const ProgramRun run = RunProgram(store.root(), {DOVAR7_CLI_BINARY}, Stderr::kCaptured, [&] {
      const rlimit limit{c.limit, c.limit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, c.want_status) << run.err;
    EXPECT_NE(run.err.find(c.want_err), std::string::npos) << run.err;
    EXPECT_EQ(store.Read("DOVar7.TXT"), c.want_result ? OneHitResult() : "earlier");
  }
}

// Runs dovar7-cli in `dir` as the user "nobody", for the file modes and
// limits that bind only a user other than root; nothing where that cannot be
// done here (not root, no setpriv, or the program does not start so).
std::optional<ProgramRun> RunAsNobody(const fs::path& dir,
                                      const std::function<void()>& in_child = {}) {
  const char* setpriv = "/usr/bin/setpriv";
  if (::geteuid() != 0 || ::access(setpriv, X_OK) != 0) return std::nullopt;
  ProgramRun run = RunProgram(
      dir, {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups", "--", DOVAR7_CLI_BINARY},
      Stderr::kCaptured, in_child);
  if (run.status == 126 || run.status == 127) return std::nullopt;
  return run;
}

constexpr const char* kNoUnprivilegedRun =
    "needs root and setpriv to run the program as an unprivileged user";

TEST(CliProcessTest, ReadOnlyStoreWorksForAUserWithoutWriteAccess) {
  // The program runs as "nobody" on a store that root owns.
  testing::ScreenStore store;
  testing::WriteOneHit(store);
  // A universe left by an earlier run of another category.
  const std::string stale = store.Read("store/INDEX1").substr(0, 20) + std::string(50, '\0');
  store.Write("store/KENKUBUN.TBL", stale);
  fs::permissions(store.root(), fs::perms(0755));
  store.Write("work/driver", store.Read("driver"));
  fs::permissions(store.root() / "work", fs::perms(0777));

  const std::optional<ProgramRun> run = RunAsNobody(store.root() / "work");
  if (!run) GTEST_SKIP() << kNoUnprivilegedRun;
  EXPECT_EQ(run->status, 0) << run->err;
  EXPECT_NE(run->err.find("KENKUBUN.TBL"), std::string::npos) << run->err;
  EXPECT_EQ(store.Read("work/DOVar7.TXT"), OneHitResult());
  EXPECT_EQ(store.Read("store/KENKUBUN.TBL"), stale);
}

// The bar files are read ahead on a thread of their own; where no thread can
// be started, the run reads each file where it loads it, with the same result.
TEST(CliProcessTest, RunWithoutAThreadToSpareGivesTheSameResult) {
  // A limit of one process for the user holds the program alone: no thread
  // may be created.
  testing::ScreenStore store;
  testing::WriteOneHit(store);
  fs::permissions(store.root(), fs::perms(0777), fs::perm_options::replace);
  for (const auto& entry : fs::recursive_directory_iterator(store.root())) {
    fs::permissions(entry.path(), entry.is_directory() ? fs::perms(0777) : fs::perms(0666));
  }
  const std::optional<ProgramRun> run = RunAsNobody(store.root(), [] {
    const rlimit one{1, 1};
    ::setrlimit(RLIMIT_NPROC, &one);
    // The leak check at the end of a sanitized build needs a thread too.
    const char* options = std::getenv("ASAN_OPTIONS");
    const std::string asan = std::string(options != nullptr ? options : "") + ":detect_leaks=0";
    ::setenv("ASAN_OPTIONS", asan.c_str(), 1);
  });
  if (!run) GTEST_SKIP() << kNoUnprivilegedRun;
  EXPECT_EQ(run->status, 0) << run->err;
  EXPECT_EQ(store.Read("DOVar7.TXT"), OneHitResult());
}

}  // namespace
}  // namespace dovar7
