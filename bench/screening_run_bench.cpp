// The whole screening run on the demo store of 3,800 stocks: universe build,
// three loads per instrument that reaches the daily stage, the engine and the
// lookups, as a user's run after the close.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "demo/demo_store.h"
#include "run/screening_run.h"
#include "run/startup.h"

namespace dovar7 {
namespace {

class QuietObserver : public RunObserver {
 public:
  void ShowStatus(int, std::string_view) override {}
  void ShowMessage(std::string_view, std::string_view) override {}
  bool Yield() override { return true; }
};

// A demo working folder written once for the benchmark and removed after it.
class DemoFolder {
 public:
  DemoFolder() {
    std::string base = (std::filesystem::temp_directory_path() / "dovar7-bench-XXXXXX").string();
    if (::mkdtemp(base.data()) == nullptr) std::abort();
    base_ = base;
    tools::Progress progress(false);
    tools::WriteDemoStore(base_ / "demo", tools::DemoOptions{}, progress);
  }
  ~DemoFolder() {
    std::error_code ec;
    std::filesystem::remove_all(base_, ec);
  }
  std::filesystem::path working_dir() const { return base_ / "demo"; }

 private:
  std::filesystem::path base_;
};

void BM_ScreeningRunDemoStore(benchmark::State& state) {
  static const DemoFolder folder;
  Session session;
  ReadStartupFiles(session, folder.working_dir());
  const DateList list = LoadStartupCalendar(session);
  RunRequest request;
  request.selected_index = list.selected;
  QuietObserver observer;
  std::size_t hits = 0;
  for (auto _ : state) {
    const RunResult result = RunScreening(session, request, observer);
    hits = result.hits.size();
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_ScreeningRunDemoStore)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dovar7
