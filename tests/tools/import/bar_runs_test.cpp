#include "import/bar_runs.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/failing_file_system.h"
#include "testing/folder_files.h"
#include "testing/temp_folder.h"

namespace dovar7::tools {
namespace {

using dovar7::testing::NamesIn;
using dovar7::testing::TempFolder;

BarRecord Close(float close) { return {close, close, close, close, 1, 0}; }

// Runs come back code by code, each code's bars of every run in the order
// they came, so that the archive's later-wins rule sees them as if written
// batch by batch; the file leaves no trace in its folder.
TEST(BarRunsTest, CodesComeBackInOrderWithTheirBarsAsTheyCame) {
  TempFolder temp;
  {
    BarRuns runs(temp.root());
    BarBatch batch;
    batch.Add(1302, {20250930, Close(1)});
    batch.Add(1301, {20251001, Close(2)});
    batch.Add(1301, {20250930, Close(3)});
    runs.Add(batch);
    EXPECT_TRUE(batch.empty());
    batch.Add(1301, {20251001, Close(4)});  // corrects the first run's bar
    batch.Add(9999, {20251001, Close(5)});
    runs.Add(batch);

    std::vector<int> codes;
    std::vector<std::vector<float>> closes;
    runs.ForEachCode([&](int code, std::vector<DatedBar>& bars) {
      codes.push_back(code);
      closes.emplace_back();
      for (const DatedBar& b : bars) closes.back().push_back(b.bar.close);
    });
    EXPECT_EQ(codes, (std::vector<int>{1301, 1302, 9999}));
    EXPECT_EQ(closes, (std::vector<std::vector<float>>{{2, 3, 4}, {1}, {5}}));

    MarketArchive archive(temp.root() / "market.sqlite", MarketArchive::Mode::kCreate);
    archive.Begin();
    runs.ForEachCode([&](int code, std::vector<DatedBar>& bars) { archive.WriteCode(code, bars); });
    archive.Commit();
    archive.ForEachInstrument(0, [](int code, std::span<const DatedBar> bars) {
      if (code != 1301) return;
      ASSERT_EQ(bars.size(), 2u);
      EXPECT_EQ(bars[0].bar.close, 3);
      EXPECT_EQ(bars[1].bar.close, 4);
    });
  }
  EXPECT_EQ(NamesIn(temp.root()), std::vector<std::string>{"market.sqlite"});
}

// A disk that fills while bars are put aside is an error naming the folder,
// not a run cut short.
TEST(BarRunsTest, AFullDiskIsAnErrorNamingTheFolder) {
  TempFolder temp;
  testing::FailingFileSystem disk;
  BarRuns runs(temp.root(), disk);
  BarBatch batch;
  batch.Add(1301, {20250930, Close(1)});
  runs.Add(batch);
  disk.FailWrite(1, ENOSPC);
  batch.Add(1301, {20251001, Close(2)});
  try {
    runs.Add(batch);
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find(temp.root().string()), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace dovar7::tools
