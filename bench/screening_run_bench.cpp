// The whole screening run on the demo store of 3,800 stocks: universe build,
// three loads per instrument that reaches the daily stage, the engine and the
// lookups, as a user's run after the close.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <filesystem>

#include "demo/demo_store.h"
#include "run/screening_run.h"
#include "run/startup.h"
#include "testing/silent_observer.h"
#include "testing/temp_folder.h"

namespace dovar7 {
namespace {

// A demo working folder written once for the benchmark and removed after it.
class DemoFolder {
 public:
  DemoFolder() {
    tools::Progress progress(false);
    tools::WriteDemoStore(working_dir(), tools::DemoOptions{}, progress);
  }
  std::filesystem::path working_dir() const { return base_.root() / "demo"; }

 private:
  testing::TempFolder base_{"dovar7-bench"};
};

void BM_ScreeningRunDemoStore(benchmark::State& state) {
  static const DemoFolder folder;
  Session session;
  ReadStartupFiles(session, folder.working_dir());
  const DateList list = LoadStartupCalendar(session);
  RunRequest request;
  request.selected_index = list.selected;
  testing::SilentObserver observer;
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
