#include "import/jquants_import.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <span>
#include <utility>

#include "import/daily_file.h"
#include "store/day_arithmetic.h"
#include "store/market_archive.h"
#include "store/store_generation.h"
#include "storegen/staging_folder.h"
#include "util/civil_date.h"
#include "util/error.h"

namespace dovar7::tools {
namespace {

std::int32_t TodayInTokyo() {
  using namespace std::chrono;
  const auto tokyo = floor<days>(system_clock::now() + hours(9));
  return DateNumber(year_month_day(tokyo));
}

// The name the data service's answers go by in messages: the address asked,
// without the key, which only a header carries.
std::string PageName(const std::string& base, const std::string& what) { return base + what; }

// Where a first fetch makes the archive before it renames it into place.
constexpr const char* kFreshArchiveName = ".market.sqlite.new";

// Removes what a first fetch killed while it made the archive left in `dir`
// when that is all the folder holds, so that the folder counts as new again.
void RemoveHalfMadeArchive(const std::filesystem::path& dir, FileSystem& file_system) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<fs::path> left;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->path().filename().string().starts_with(kFreshArchiveName)) return;
    left.push_back(it->path());
  }
  for (const fs::path& path : left) file_system.Remove(path);
}

// Returns the archive of options.out_dir, started (with the folder) when
// there is none yet. Throws a plain Error for a folder that holds other
// things or a store without an archive.
std::filesystem::path ArchiveToFetchInto(const FetchOptions& options) {
  namespace fs = std::filesystem;
  const fs::path& dir = options.out_dir;
  const fs::path path = MarketArchive::PathIn(dir);
  const fs::path fresh = dir / kFreshArchiveName;
  RemoveHalfMadeArchive(dir, *options.file_system);
  const bool new_folder = StagingFolder::IsMissingOrEmptyFolder(dir);
  if (!new_folder) CheckArchiveFile(path);
  std::error_code ec;
  if (new_folder || !fs::is_regular_file(path, ec)) {
    if (!new_folder) {
      throw Error::Plain(
          kPathFileAccessError,
          dir.string() + " holds " +
              (fs::is_directory(dir / "store", ec)
                   ? "a store without a market archive (" + std::string(kArchiveFileName) +
                         "); fetch into a new folder, or import its bars first"
                   : std::string("no working folder; choose an empty or new folder")),
          dir);
    }
    if (options.interruption != nullptr && !options.interruption->BeginWriting()) {
      throw ImportInterrupted();
    }
    FileSystem& file_system = *options.file_system;
    if (const int err = file_system.CreateFolders(dir); err != 0) {
      throw ErrorFromErrno(err, dir, "cannot create the folder " + dir.string());
    }
    // Made beside and renamed into place once it has its tables, so that a
    // kill leaves no half-made archive in the folder.
    fs::remove(fresh, ec);
    {
      MarketArchive archive(fresh, MarketArchive::Mode::kCreate);
      archive.Begin();
      archive.Commit();
    }
    if (const int err = file_system.Rename(fresh, path); err != 0) {
      throw ErrorFromErrno(err, path, "cannot rename " + fresh.string() + " to " + path.string());
    }
  } else if (options.interruption != nullptr && !options.interruption->BeginWriting()) {
    throw ImportInterrupted();
  }
  return path;
}

// An index price beyond it is no price.
constexpr double kLargestIndexPrice = 1e9;

// The bars of an index in the service's pages, as bars of the store (no
// volume).
void AddIndexBars(std::string_view page, const std::string& name, std::vector<DatedBar>& bars) {
  const nlohmann::json answer = nlohmann::json::parse(page, nullptr, /*allow_exceptions=*/false);
  const auto data = answer.is_object() ? answer.find("data") : answer.end();
  if (!answer.is_object() || data == answer.end() || !data->is_array()) {
    throw Error::Plain(kTypeMismatch, name + ": the answer holds no \"data\" array of index bars");
  }
  for (const nlohmann::json& record : *data) {
    if (!record.is_object()) continue;
    const auto date_member = record.find("Date");
    if (date_member == record.end() || !date_member->is_string()) continue;
    const std::optional<std::int32_t> date = ParseDate(date_member->get<std::string>());
    if (!date) {
      throw Error::Plain(kTypeMismatch, name + ": an index bar of no day \"" +
                                            date_member->get<std::string>() + "\"");
    }
    const auto price = [&record](const char* key) -> std::optional<float> {
      const auto member = record.find(key);
      if (member == record.end() || !member->is_number()) return std::nullopt;
      const double value = member->get<double>();
      if (!std::isfinite(value) || value <= 0 || value > kLargestIndexPrice) return std::nullopt;
      return static_cast<float>(value);
    };
    const std::optional<float> open = price("O"), high = price("H"), low = price("L"),
                               close = price("C");
    DatedBar bar{*date, {}};
    if (open && high && low && close && *close > 0) {
      bar.bar = {*open, *high, *low, *close, 0.0, 0};
    }
    bars.push_back(bar);
  }
}

// How long fetched days may wait for their commit.
constexpr std::chrono::seconds kCommitEvery{5};

// "2 min", "40 s": the time likely left, for the progress line.
std::string TimeLeft(double seconds) {
  if (seconds >= 90) return std::to_string(static_cast<long>(seconds / 60 + 0.5)) + " min";
  return std::to_string(static_cast<long>(seconds + 0.5)) + " s";
}

// FetchFromService, filling `summary` as it goes so that an interruption
// can tell what was kept.
void Fetch(const FetchOptions& options, Progress& progress, FetchSummary& summary) {
  ServiceOptions service_options = options.service;
  service_options.interruption = options.interruption;
  CheckServiceBase(service_options.base);
  const std::string base = service_options.base;
  ServiceClient service(std::move(service_options));
  const auto stop_if_interrupted = [&options] {
    if (options.interruption != nullptr && options.interruption->requested()) {
      throw ImportInterrupted();
    }
  };

  std::optional<MarketArchive> archive_holder;
  archive_holder.emplace(ArchiveToFetchInto(options), MarketArchive::Mode::kUpdate);
  MarketArchive& archive = *archive_holder;
  const std::vector<std::int32_t> archived = archive.TradingDays();
  std::int32_t first = options.from;
  if (first == 0) {
    if (archived.empty()) {
      throw Error::Plain(kFileNotFound,
                         options.out_dir.string() +
                             " has no bars yet: --from names the first day to fetch (as many "
                             "years back as the plan serves)",
                         archive.path());
    }
    first = DateNumber(SysDays(archived.back()) + std::chrono::days(1));
  }
  const std::int32_t last = options.to != 0 ? options.to
                            : options.today ? options.today()
                                            : TodayInTokyo();

  std::vector<std::int32_t> wanted;
  if (first <= last) {
    progress.Show("asking the data service for its calendar");
    const std::set<std::int32_t> have(archived.begin(), archived.end());
    for (const ServiceDay& day : service.Calendar(first, last)) {
      if (day.trading() && !have.contains(day.date)) wanted.push_back(day.date);
    }
  }
  summary.days_wanted = wanted.size();
  const Unstorable unstorable{options.lenient, &summary.warnings};
  LeftOutCodes listing_left_out, left_out;
  TouchedMonths touched;

  // The checks of the bars, and the codes the store cannot hold told once,
  // over every day fetched: a back-fill reads each code's months once.
  const auto check_fetched = [&] {
    if (summary.days_fetched == 0) return;
    progress.Show("checking the bars fetched");
    archive.Begin();
    const std::vector<std::string> warned = archive.WarnedCodes();
    WarnOfLeftOut(archive, "the instrument list", listing_left_out, warned, summary.warnings,
                  nullptr);
    WarnOfLeftOut(archive, "the daily bars", left_out, warned, summary.warnings,
                  &summary.left_out_note);
    WarnOfDataFaults(archive, touched, summary.warnings);
    archive.Commit();
  };
  if (!wanted.empty()) {
    stop_if_interrupted();
    progress.Show("asking the data service for its instrument list");
    std::vector<Listing> listings;
    std::vector<InstrumentDetail> details;
    const std::string master_name = PageName(base, "/equities/master");
    service.Master([&](std::string_view page) {
      std::vector<Listing> more =
          ReadListingPage(page, master_name, listing_left_out, unstorable, &details);
      std::move(more.begin(), more.end(), std::back_inserter(listings));
    });
    // Days are committed together, a few seconds' worth at a time: each
    // code's month is then written once for all of them rather than once a
    // day, and a stop loses nothing, since the days complete are committed
    // before it is told.
    BarBatch bars;
    std::vector<std::int32_t> pending;  // the days in `bars`, in order
    std::size_t pending_bars = 0;
    const auto commit_pending = [&] {
      if (pending.empty()) return;
      archive.Begin();
      if (summary.days_fetched == 0) {
        for (const Listing& listing : listings) {
          archive.PutInstrument({listing.code, listing.name, listing.market});
        }
        for (const InstrumentDetail& detail : details) archive.PutInstrumentDetails(detail);
      }
      archive.Write(bars);
      for (const std::int32_t date : pending) {
        archive.AddSource("data service: daily bars of " + IsoDate(date));
        archive.PutTradingDay(date);
      }
      archive.SetStoreBehind(true);
      archive.Commit();
      if (summary.days_fetched == 0) summary.first_fetched = pending.front();
      summary.last_fetched = pending.back();
      summary.days_fetched += pending.size();
      summary.bars += pending_bars;
      pending.clear();
      pending_bars = 0;
    };
    try {
      const auto started = std::chrono::steady_clock::now();
      auto last_commit = started;
      std::vector<DailyRow> day_rows;
      for (std::size_t i = 0; i < wanted.size(); ++i) {
        stop_if_interrupted();
        const std::int32_t date = wanted[i];
        const std::string name =
            PageName(base, "/equities/bars/daily?date=" + std::to_string(date));
        std::size_t day_bars = 0;
        std::vector<std::int32_t> foreign_days;
        // A day goes into the batch whole, once its last page is read.
        day_rows.clear();
        service.DailyBars(date, [&](std::string_view page) {
          const DailyFileSummary read = ReadDailyPage(
              page, name,
              [&](const DailyRow& row) {
                if (row.date != date) {
                  foreign_days.push_back(row.date);
                  return;
                }
                day_rows.push_back(row);
                ++day_bars;
              },
              unstorable);
          left_out.Merge(read.left_out);
        });
        if (!foreign_days.empty()) {
          throw Error::Plain(kTypeMismatch, name + ": the answer for " + IsoDate(date) +
                                                " holds bars of " + IsoDate(foreign_days.front()));
        }
        if (day_bars == 0) {
          summary.unpublished_day = date;
          break;
        }
        for (const DailyRow& row : day_rows) {
          bars.Add(row.code, {row.date, row.bar});
          touched.Add(row.code, row.date);
        }
        pending.push_back(date);
        pending_bars += day_bars;
        const auto now = std::chrono::steady_clock::now();
        if (now - last_commit >= kCommitEvery || bars.full()) {
          commit_pending();
          last_commit = now;
        }
        const double elapsed = std::chrono::duration<double>(now - started).count();
        const double left =
            elapsed / static_cast<double>(i + 1) * static_cast<double>(wanted.size() - i - 1);
        if (options.on_day) options.on_day(date, i + 1, wanted.size(), left);
        progress.Update("fetched " + IsoDate(date) + ", about " + TimeLeft(left) + " left;", i + 1,
                        wanted.size());
      }
      commit_pending();
    } catch (...) {
      // The days complete are committed and checked all the same; the fault
      // that stopped the fetch is the one to tell.
      try {
        archive.Rollback();
        commit_pending();
        check_fetched();
      } catch (...) {
      }
      throw;
    }
  }
  check_fetched();
  // TOPIX from the day after its last archived bar to the newest day, so
  // that a fetch stopped before it asked for the index leaves no gap.
  const std::vector<std::int32_t> archived_now = archive.TradingDays();
  if (!archived_now.empty() && (summary.days_fetched > 0 || archive.StoreBehind())) {
    std::int32_t index_from = archived_now.front();
    const int reference[] = {kReferenceCode};
    archive.ForEachCode(reference, archived_now.front() / 100, archived_now.back() / 100,
                        [&index_from](int, std::span<const DatedBar> bars) {
                          if (!bars.empty()) {
                            index_from =
                                DateNumber(SysDays(bars.back().date) + std::chrono::days(1));
                          }
                        });
    if (index_from <= archived_now.back()) {
      stop_if_interrupted();
      progress.Show("asking the data service for TOPIX");
      std::vector<DatedBar> index;
      const std::string name =
          PageName(base, "/indices/bars/daily?code=" + std::string(kTopixServiceCode));
      const bool served =
          service.IndexBars(kTopixServiceCode, index_from, archived_now.back(),
                            [&](std::string_view page) { AddIndexBars(page, name, index); });
      std::erase_if(index, [](const DatedBar& bar) { return bar.bar.close <= 0; });
      if (served && !index.empty()) {
        archive.Begin();
        archive.PutInstrument({kReferenceCode, kTopixName, ""});
        archive.WriteCode(kReferenceCode, index);
        archive.SetStoreBehind(true);
        archive.Commit();
        summary.topix = true;
      } else {
        summary.no_index = !served;
      }
    }
  }
  summary.requests = service.requests();
  const std::vector<std::int32_t> days = archive.TradingDays();
  summary.newest_day = days.empty() ? 0 : days.back();
  const bool store_current =
      !archive.StoreBehind() &&
      ReadStoreGeneration(options.out_dir / "store") == archive.StoreGeneration();
  if (days.empty() || store_current) {
    summary.nothing_new = true;
    return;
  }
  archive_holder.reset();  // the rebuild opens the archive itself
  ImportOptions rebuild;
  rebuild.out_dir = options.out_dir;
  rebuild.lenient = options.lenient;
  rebuild.interruption = options.interruption;
  rebuild.file_system = options.file_system;
  summary.store = ImportStore(rebuild, progress);
}

}  // namespace

FetchSummary FetchFromService(const FetchOptions& options, Progress& progress) {
  FetchSummary summary;
  try {
    Fetch(options, progress, summary);
    return summary;
  } catch (const ImportInterrupted&) {
    if (summary.days_fetched == 0) throw;
    throw ImportInterrupted("interrupted; the " + std::to_string(summary.days_fetched) +
                            " days fetched through " + IsoDate(summary.last_fetched) +
                            " are in the archive, and the next fetch goes on from there");
  }
}

}  // namespace dovar7::tools
