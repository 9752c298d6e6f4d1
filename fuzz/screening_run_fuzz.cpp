// A whole screening run on a small store whose master list, listing table,
// calendars and bar files come from the input, with the result and
// explanation files formatted.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_input.h"
#include "run/explain_file.h"
#include "run/result_file.h"
#include "run/screening_run.h"
#include "run/startup.h"
#include "testing/silent_observer.h"
#include "util/error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace dovar7;
  const auto& store = fuzz::Scratch();
  // Parts: INDEX1, GYOSEKI.DAT, date.day, DATE.WEK, DATE.MON, then the
  // monthly, weekly and daily bars shared by every instrument listed, the
  // bars of 1001, and INDEXA.csv.
  const auto parts = fuzz::SplitParts(data, size, 10);
  store.Write("comtype.tbl", "1\r\n");
  store.Write("INDEX1", parts[0]);
  store.Write("GYOSEKI.DAT", parts[1]);
  store.Write("date.day", parts[2]);
  store.Write("DATE.WEK", parts[3]);
  store.Write("DATE.MON", parts[4]);
  for (const char* code : {"1301", "1302", "1999"}) {
    store.Write(std::string("m/1/m") + code, parts[5]);
    store.Write(std::string("w/1/w") + code, parts[6]);
    store.Write(std::string("d/1/d") + code, parts[7]);
  }
  store.Write("d/1/d1001", parts[8]);
  store.Write("INDEXA.csv", parts[9]);
  Session session;
  session.data_path = store.data_path();
  testing::SilentObserver quiet;
  try {
    const DateList list = LoadStartupCalendar(session);
    RunRequest request;
    request.selected_index = list.selected;
    ExplainCsv explain;
    const RunResult result = RunScreening(session, request, quiet, &explain);
    FormatResultFile(result);
  } catch (const Error&) {
  }
  return 0;
}
