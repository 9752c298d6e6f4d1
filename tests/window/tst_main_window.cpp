// The window on a small store written by each test: start-up, a complete run
// against the command line's result, Stop, the error boxes, the pace of the
// status lines, and the desktop start with its universe choice and report.
#include <unistd.h>

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "demo/demo_store.h"
#include "store/store_lock.h"
#include "testing/failing_file_system.h"
#include "testing/folder_files.h"
#include "testing/screen_fixture.h"
#include "testing/temp_folder.h"
#include "util/error.h"
#include "util/file_bytes.h"
#include "util/shift_jis.h"
#include "window/desktop_start.h"
#include "window/main_window.h"

namespace dovar7 {
namespace {

using testing::Days;
using testing::ReadFile;
using testing::ScreenStore;

// The search day of the fixture's calendar is daily slot 295; the reference
// instrument's daily bars end there, so start-up selects it.
constexpr int kSearchDaySlot = testing::kSearchDaySlot;

// The reference instrument with `reference_days` daily bars (none: no file),
// two sell candidates and one instrument rejected at the monthly stage.
void WriteMarket(ScreenStore& store, int reference_days = kSearchDaySlot) {
  store.List(1001, "基準指数");
  if (reference_days > 0) store.Bars("d", 1001, Days(reference_days));
  const struct {
    int code;
    const char* name;
    bool flat_month;
  } instruments[] = {
      {1301, "テスト一号", false}, {1302, "テスト二号", false}, {1303, "月足横ばい", true}};
  for (const auto& i : instruments) {
    store.List(i.code, i.name);
    store.Bars("m", i.code, testing::Months(i.flat_month));
    store.Bars("w", i.code, testing::Weeks(testing::WeekShape::kRallyThenPause));
    store.Bars("d", i.code, Days(kSearchDaySlot));
  }
}

// The lists a universe can be built from, beside the master lists: code
// tables of categories 2 and 9 (the latter's name in another letter case) and
// user lists 5 and 07. Names that are no user list of 1 to 99, and a folder
// named as one, are not offered.
void WriteUniverseFiles(ScreenStore& store) {
  store.Write("store/T1Code.Tbl", "1302\r\n1303\r\n");
  store.Write("store/225CODE.TBL", "1301\r\n");
  store.Write("store/Myfund07.txt", Utf8ToSjis("\"空売り候補\"\r\n1301,テスト一号\r\n"));
  store.Write("store/MYFUND5.TXT", Utf8ToSjis("\"\"\r\n1302,テスト二号\r\n"));
  store.Write("store/Myfund00.txt", Utf8ToSjis("\"零\"\r\n1301,テスト一号\r\n"));
  store.Write("store/Myfund100.txt", Utf8ToSjis("\"百\"\r\n1301,テスト一号\r\n"));
  store.Write("store/Myfund08.txt/in the way", "");
}

// The settings of a desktop start, kept in `folder` rather than the user's own.
std::unique_ptr<QSettings> SettingsIn(const testing::TempFolder& folder) {
  return std::make_unique<QSettings>(
      QString::fromStdString((folder.root() / "dovar7.conf").string()), QSettings::IniFormat);
}

// The chooser of a desktop start given its folder: never asked.
QString NoFolderChosen(const QString&) { return {}; }

// Records the message boxes instead of showing them; `while_open` runs as if
// the user acted while the box stands.
struct Boxes {
  QList<QMessageBox::Icon> icons;
  QStringList titles;
  QStringList texts;
  std::function<void()> while_open;

  MainWindow::MessageBoxHook Hook() {
    return [this](QWidget*, QMessageBox::Icon icon, const QString& title, const QString& text) {
      icons << icon;
      titles << title;
      texts << text;
      if (while_open) while_open();
    };
  }
};

template <typename T>
T* Control(const QWidget& window, const char* name) {
  T* control = window.findChild<T*>(QString::fromUtf8(name));
  if (control == nullptr) qFatal("no control %s", name);
  return control;
}

QString Line(const QWidget& window, int k) {
  return Control<QLineEdit>(window, ("txtBmenu_" + std::to_string(k)).c_str())->text();
}

QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

enum class Breakage { kNoComtype, kNoDriver, kNoMonthlyCalendar, kStoreInUse };
enum class StopBy { kStopButton, kClosingTheWindow };

// Receives what the window opens in the browser, in place of the browser.
class OpenedUrls : public QObject {
  Q_OBJECT

 public:
  OpenedUrls() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
  ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
  QList<QUrl> urls;

 public slots:
  void open(const QUrl& url) { urls << url; }
};

// Records when a status line is painted, and the text it shows then.
class PaintLog : public QObject {
 public:
  explicit PaintLog(QLineEdit* line) : line_(line) { line->installEventFilter(this); }
  QList<qint64> at_ns;
  QStringList texts;
  QElapsedTimer clock;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == line_ && event->type() == QEvent::Paint && clock.isValid()) {
      at_ns << clock.nsecsElapsed();
      texts << line_->text();
    }
    return false;
  }

 private:
  QLineEdit* line_;
};

// Where the desktop start finds its folder.
enum class Remembered { kNothing, kTheStore, kAFolderWithoutDriver };

}  // namespace
}  // namespace dovar7

// Declared before the data functions use them as column types.
Q_DECLARE_METATYPE(dovar7::Breakage)
Q_DECLARE_METATYPE(dovar7::StopBy)
Q_DECLARE_METATYPE(dovar7::Remembered)

namespace dovar7 {

class TestMainWindow : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void startUpFillsDatesAndSelectsLastBar_data();
  void startUpFillsDatesAndSelectsLastBar();
  void startUpErrorIsShownAndEndsTheProgram_data();
  void startUpErrorIsShownAndEndsTheProgram();
  void controlsStandWhereTheTableSays_data();
  void controlsStandWhereTheTableSays();
  void executeWritesTheResultFileOfTheCli();
  void enterOnTheDateListRunsAndStatusLinesTakeNoFocus();
  void resultFileThatCannotBeWrittenIsShownAsAnError();
  void startUpPutsTheFilesOfARunCutShortIntoPlace();
  void failedUniverseBuildEndsWithCode1AfterItsBox();
  void stopDuringARunLeavesTheEarlierResultFile_data();
  void stopDuringARunLeavesTheEarlierResultFile();
  void dayAfterTheNewestBarWarnsThenRuns();
  void statusLinesTakeTextsAtMostOncePerFrameAndPaintTheEnd();
  void desktopStartFindsTheWorkingFolder_data();
  void desktopStartFindsTheWorkingFolder();
  void desktopRunWritesTheReportBesideTheResultAndOpensIt();
  void desktopReportThatCannotBeWrittenIsShownAsAnError();
  void desktopReportThatCannotBeOpenedIsShownWithItsPath_data();
  void desktopReportThatCannotBeOpenedIsShownWithItsPath();
  void brokenDriverIsShownAsWhatItIs_data();
  void brokenDriverIsShownAsWhatItIs();
  void classicWindowOffersNoUniverse();
  void desktopWindowOffersTheStoresUniversesBesideTheDates();
  void desktopRunScreensTheUniverseChosen_data();
  void desktopRunScreensTheUniverseChosen();
  void desktopStartChoosesTheRememberedUniverse_data();
  void desktopStartChoosesTheRememberedUniverse();

 private:
  std::unique_ptr<MainWindow> StartWindow(Boxes& boxes) {
    auto window = std::make_unique<MainWindow>(boxes.Hook());
    window->startUp();
    return window;
  }

  std::optional<ScreenStore> store_;
  std::filesystem::path previous_folder_;
};

// The program works in the current folder: each test runs in its own store's.
void TestMainWindow::init() {
  store_.emplace();
  previous_folder_ = std::filesystem::current_path();
  std::filesystem::current_path(store_->root());
}

void TestMainWindow::cleanup() {
  std::filesystem::current_path(previous_folder_);
  store_.reset();
}

void TestMainWindow::startUpFillsDatesAndSelectsLastBar_data() {
  QTest::addColumn<int>("reference_days");
  QTest::addColumn<int>("selected");
  QTest::newRow("LastBar 300") << 300 << 299;
  QTest::newRow("LastBar 295") << 295 << 294;
  QTest::newRow("LastBar 0: no bars of 1001") << 0 << -1;
}

void TestMainWindow::startUpFillsDatesAndSelectsLastBar() {
  QFETCH(int, reference_days);
  QFETCH(int, selected);
  WriteMarket(*store_, reference_days);
  Boxes boxes;
  const auto window = StartWindow(boxes);
  QSignalSpy finished(window.get(), &MainWindow::finished);

  QVERIFY(boxes.titles.isEmpty());
  QVERIFY(window->isVisible());
  QCOMPARE(window->windowTitle(), Text("ゾルヴァ"));
  const auto* dates = Control<QListWidget>(*window, "lstDate");
  QCOMPARE(dates->count(), 300);
  QCOMPARE(dates->item(kSearchDaySlot - 1)->text(), QStringLiteral("25/05/23"));
  QCOMPARE(dates->item(299)->text(), QStringLiteral("25/05/30"));
  const QList<QListWidgetItem*> chosen = dates->selectedItems();
  QCOMPARE(chosen.isEmpty() ? -1 : dates->row(chosen.first()), selected);
  QCOMPARE(window->focusWidget(), Control<QPushButton>(*window, "cmdExe"));
  QCOMPARE(finished.count(), 0);
}

void TestMainWindow::startUpErrorIsShownAndEndsTheProgram_data() {
  QTest::addColumn<Breakage>("breakage");
  QTest::addColumn<QString>("title");
  QTest::addColumn<QString>("file");
  QTest::addColumn<bool>("shown");  // the window was shown before the error
  QTest::newRow("comtype.tbl missing")
      << Breakage::kNoComtype << Text("エラー番号　 53") << QStringLiteral("comtype.tbl") << false;
  QTest::newRow("driver missing") << Breakage::kNoDriver << Text("エラー番号　 53")
                                  << QStringLiteral("driver") << false;
  QTest::newRow("monthly calendar missing")
      << Breakage::kNoMonthlyCalendar << Text("エラー番号　 53") << QStringLiteral("DATE.MON")
      << true;
  QTest::newRow("store used by another program")
      << Breakage::kStoreInUse << Text("エラー番号　 70") << QStringLiteral("store/") << false;
}

void TestMainWindow::startUpErrorIsShownAndEndsTheProgram() {
  QFETCH(Breakage, breakage);
  QFETCH(QString, title);
  QFETCH(QString, file);
  QFETCH(bool, shown);
  WriteMarket(*store_);
  std::optional<StoreLock> other_program;
  switch (breakage) {
    case Breakage::kNoComtype:
      std::filesystem::remove(store_->root() / "store/comtype.tbl");
      break;
    case Breakage::kNoDriver:
      std::filesystem::remove(store_->root() / "driver");
      break;
    case Breakage::kNoMonthlyCalendar:
      std::filesystem::remove(store_->root() / "store/DATE.MON");
      break;
    case Breakage::kStoreInUse:
      other_program.emplace(store_->store_path());
      break;
  }
  Boxes boxes;
  MainWindow window(boxes.Hook());
  QSignalSpy finished(&window, &MainWindow::finished);
  window.startUp();

  QCOMPARE(boxes.titles, QStringList{title});
  QVERIFY2(boxes.texts.first().endsWith(file), qPrintable(boxes.texts.first()));
  QCOMPARE(finished.count(), 1);
  QCOMPARE(finished.first().first().toInt(), 1);
  QCOMPARE(window.isVisible(), shown);
  // The program is over: Execute starts nothing.
  QTest::mouseClick(Control<QPushButton>(window, "cmdExe"), Qt::LeftButton);
  QCOMPARE(finished.count(), 1);
  QVERIFY(!std::filesystem::exists(store_->root() / "DOVar7.TXT"));
}

void TestMainWindow::controlsStandWhereTheTableSays_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("container");
  QTest::addColumn<QRect>("place");  // pixels: twips / 15
  QTest::addColumn<bool>("visible");
  const auto row = [](const char* name, const char* container, QRect place, bool visible) {
    QTest::newRow(name) << QString::fromUtf8(name) << QString::fromUtf8(container) << place
                        << visible;
  };
  row("fraBmenu", "frmVOZi7", QRect(6, 18, 351, 265), true);
  row("Image1", "fraBmenu", QRect(32, 24, 150, 35), true);
  row("cmdExe", "fraBmenu", QRect(192, 24, 47, 31), true);
  row("cmdEnd", "fraBmenu", QRect(294, 24, 41, 25), true);
  row("txtBmenu_0", "fraBmenu", QRect(16, 80, 225, 25), true);
  row("txtBmenu_6", "fraBmenu", QRect(16, 224, 225, 25), true);
  row("lstDate", "fraBmenu", QRect(246, 78, 89, 172), true);
  row("cmdDateRead", "fraBmenu", QRect(354, 198, 41, 41), false);
  row("fraKubun", "fraBmenu", QRect(348, 240, 185, 265), false);
  row("optKubun_0", "fraKubun", QRect(8, 16, 145, 17), false);
  row("optKubun_13", "fraKubun", QRect(8, 224, 137, 17), false);
  row("optKubun_14", "fraKubun", QRect(8, 240, 145, 17), false);
  row("txtUserShtNo", "fraKubun", QRect(144, 224, 33, 18), false);
}

void TestMainWindow::controlsStandWhereTheTableSays() {
  QFETCH(QString, name);
  QFETCH(QString, container);
  QFETCH(QRect, place);
  QFETCH(bool, visible);
  WriteMarket(*store_);
  Boxes boxes;
  const auto window = StartWindow(boxes);
  QVERIFY(QTest::qWaitForWindowExposed(window.get()));
  QCOMPARE(window->size(), QSize(363, 294));
  QCOMPARE(window->minimumSize(), window->maximumSize());
  QVERIFY(!(window->windowFlags() & Qt::WindowMaximizeButtonHint));
  const auto* control = Control<QWidget>(*window, name.toUtf8().constData());
  QCOMPARE(control->parentWidget()->objectName(), container);
  QCOMPARE(control->geometry(), place);
  QCOMPARE(control->isVisible(), visible);
}

void TestMainWindow::enterOnTheDateListRunsAndStatusLinesTakeNoFocus() {
  WriteMarket(*store_);
  Boxes boxes;
  const auto window = StartWindow(boxes);
  for (int k = 0; k <= 6; ++k) {
    const std::string name = "txtBmenu_" + std::to_string(k);
    QCOMPARE(Control<QLineEdit>(*window, name.c_str())->focusPolicy(), Qt::NoFocus);
  }
  QSignalSpy finished(window.get(), &MainWindow::finished);
  QListWidget* dates = Control<QListWidget>(*window, "lstDate");
  dates->setCurrentRow(293);  // 25/05/22
  QTest::keyClick(dates, Qt::Key_Return);
  QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
  QCOMPARE(finished.first().first().toInt(), 0);
  QVERIFY(ReadFile(store_->root() / "DOVar7.TXT").starts_with(" 20250522 \r\n"));
}

void TestMainWindow::executeWritesTheResultFileOfTheCli() {
  WriteMarket(*store_);
  std::string window_result;
  {
    Boxes boxes;
    const auto window = StartWindow(boxes);
    QSignalSpy finished(window.get(), &MainWindow::finished);
    QSignalSpy hit_count(Control<QLineEdit>(*window, "txtBmenu_3"), &QLineEdit::textChanged);
    QSignalSpy latest_hit(Control<QLineEdit>(*window, "txtBmenu_4"), &QLineEdit::textChanged);
    QSignalSpy line5(Control<QLineEdit>(*window, "txtBmenu_5"), &QLineEdit::textChanged);
    QSignalSpy line6(Control<QLineEdit>(*window, "txtBmenu_6"), &QLineEdit::textChanged);

    QTest::mouseClick(Control<QPushButton>(*window, "cmdExe"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
    QCOMPARE(finished.first().first().toInt(), 0);
    QVERIFY(boxes.titles.isEmpty());

    QCOMPARE(Line(*window, 0), Text("  検索日付：25/05/23  ﾎﾟｲﾝﾄ 295"));
    QCOMPARE(Line(*window, 1), Text("銘柄数: 4/ 4"));
    QCOMPARE(Line(*window, 2), Text("銘柄1303 月足横ばい     "));
    // Every hit reached the hit lines, in order.
    QCOMPARE(hit_count.count(), 2);
    QCOMPARE(hit_count.at(0).first().toString(), Text("合格銘柄数: 1"));
    QCOMPARE(hit_count.at(1).first().toString(), Text("合格銘柄数: 2"));
    QCOMPARE(latest_hit.count(), 2);
    QCOMPARE(latest_hit.at(0).first().toString(), Text("合格銘柄1301 テスト一号          "));
    QCOMPARE(latest_hit.at(1).first().toString(), Text("合格銘柄1302 テスト二号          "));
    QCOMPARE(line5.count(), 0);
    QCOMPARE(line6.count(), 0);
    QVERIFY(Line(*window, 5).isEmpty() && Line(*window, 6).isEmpty());

    window_result = ReadFile(store_->root() / "DOVar7.TXT");
  }  // the window lets go of the store

  QVERIFY(window_result.starts_with(" 20250523 \r\n 2 \r\n"));
  std::filesystem::remove(store_->root() / "DOVar7.TXT");
  std::ostringstream out, err;
  const char* argv[] = {"dovar7-cli", "--quiet"};
  QCOMPARE(RunCli(2, argv, out, err, false), 0);
  QCOMPARE(ReadFile(store_->root() / "DOVar7.TXT"), window_result);
}

void TestMainWindow::resultFileThatCannotBeWrittenIsShownAsAnError() {
  WriteMarket(*store_);
  store_->Write("DOVar7.TXT/in the way", "");  // a folder where the result file goes
  Boxes boxes;
  const auto window = StartWindow(boxes);
  QSignalSpy finished(window.get(), &MainWindow::finished);

  QTest::mouseClick(Control<QPushButton>(*window, "cmdExe"), Qt::LeftButton);
  QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);

  QCOMPARE(finished.first().first().toInt(), 1);
  QCOMPARE(boxes.titles.size(), 1);
  QVERIFY2(boxes.titles.first().startsWith(Text("エラー番号　 ")),
           qPrintable(boxes.titles.first()));
  QVERIFY2(boxes.texts.first().endsWith(QStringLiteral("DOVar7.TXT")),
           qPrintable(boxes.texts.first()));
  QCOMPARE(Line(*window, 3), Text("合格銘柄数: 2"));
}

// A run whose renames were cut short (here the page's rename failed) left
// its list in the working folder: the next start puts the page and the
// result into place, without a word, before the window shows.
void TestMainWindow::startUpPutsTheFilesOfARunCutShortIntoPlace() {
  WriteMarket(*store_);
  store_->Write("DOVar7.TXT", "earlier result");
  testing::FailingFileSystem disk;
  disk.FailRename(2);  // the list's rename is the first
  try {
    FileBatch batch(disk, store_->root());
    batch.Stage(store_->root() / "DOVar7.20250523.html", "new page");
    batch.Stage(store_->root() / "DOVar7.TXT", "new result");
    batch.Commit();
    QFAIL("the page's rename did not fail");
  } catch (const Error&) {
  }
  QVERIFY(std::filesystem::exists(store_->root() / kFileBatchListName));

  Boxes boxes;
  const auto window = StartWindow(boxes);
  QVERIFY(boxes.titles.isEmpty());
  QVERIFY(window->isVisible());
  QCOMPARE(ReadFile(store_->root() / "DOVar7.20250523.html"), std::string("new page"));
  QCOMPARE(ReadFile(store_->root() / "DOVar7.TXT"), std::string("new result"));
  QCOMPARE(testing::NamesIn(store_->root(), ".tmp-"), std::vector<std::string>{});
  QVERIFY(!std::filesystem::exists(store_->root() / kFileBatchListName));
}

// A failed universe build shows its box while the run waits; after the box
// is closed the program ends with exit code 1 and screens nothing, so the
// earlier result stays. A press of Execute while the box stands starts no
// second run.
void TestMainWindow::failedUniverseBuildEndsWithCode1AfterItsBox() {
  WriteMarket(*store_);
  store_->Write("DOVar7.TXT", "earlier result");
  Boxes boxes;
  const auto window = StartWindow(boxes);
  QSignalSpy finished(window.get(), &MainWindow::finished);
  QString date_line_while_open;
  boxes.while_open = [&] {
    date_line_while_open = Line(*window, 0);
    QTest::mouseClick(Control<QPushButton>(*window, "cmdExe"), Qt::LeftButton);
  };
  Control<QRadioButton>(*window, "optKubun_2")->setChecked(true);  // "T1Code.Tbl" is missing

  QTest::mouseClick(Control<QPushButton>(*window, "cmdExe"), Qt::LeftButton);
  QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);

  QCOMPARE(finished.first().first().toInt(), 1);
  QCOMPARE(boxes.titles, QStringList{Text("エラー番号　 53")});
  QCOMPARE(boxes.texts.first(),
           Text("検索対象の銘柄ファイルがありません。\n\rもう一度選択し直して下さい。"));
  QCOMPARE(date_line_while_open, Text("  検索日付：25/05/23  ﾎﾟｲﾝﾄ 295"));
  QCOMPARE(ReadFile(store_->root() / "DOVar7.TXT"), std::string("earlier result"));
}

void TestMainWindow::stopDuringARunLeavesTheEarlierResultFile_data() {
  QTest::addColumn<StopBy>("stop_by");
  QTest::newRow("Stop pressed") << StopBy::kStopButton;
  QTest::newRow("window closed") << StopBy::kClosingTheWindow;
}

// The run is held inside a universe of the user list: its last pair lacks a
// name, so the builder shows a box after adding 1301, and the user stops while
// it stands. The run must end at its next yield point, before the record.
void TestMainWindow::stopDuringARunLeavesTheEarlierResultFile() {
  QFETCH(StopBy, stop_by);
  WriteMarket(*store_);
  store_->Write("store/Myfund78.txt", Utf8ToSjis("\"自選\"\r\n1301,テスト一号\r\n1302\r\n"));
  store_->Write("DOVar7.TXT", "earlier result");
  Boxes boxes;
  const auto window = StartWindow(boxes);
  QSignalSpy finished(window.get(), &MainWindow::finished);
  boxes.while_open = [&] {
    if (stop_by == StopBy::kStopButton) {
      QTest::mouseClick(Control<QPushButton>(*window, "cmdEnd"), Qt::LeftButton);
    } else {
      window->close();
    }
  };
  Control<QRadioButton>(*window, "optKubun_13")->setChecked(true);
  QTest::keyClicks(Control<QLineEdit>(*window, "txtUserShtNo"), QStringLiteral("789"));

  QTest::mouseClick(Control<QPushButton>(*window, "cmdExe"), Qt::LeftButton);
  QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);

  QCOMPARE(finished.first().first().toInt(), 0);
  QCOMPARE(boxes.titles, QStringList{Text("エラー番号　 62")});
  QCOMPARE(Line(*window, 1), Text("銘柄数: 1  銘柄 1301 テスト一号           "));
  QVERIFY2(Line(*window, 2).isEmpty(), qPrintable(Line(*window, 2)));
  QCOMPARE(ReadFile(store_->root() / "DOVar7.TXT"), std::string("earlier result"));
}

// 1001's newest bar is on 2025-05-23 (slot 295); entry 295 is the Monday
// after. The warning stands before the run, which then goes on as usual; a
// press of Execute meanwhile starts nothing.
void TestMainWindow::dayAfterTheNewestBarWarnsThenRuns() {
  WriteMarket(*store_);
  Boxes boxes;
  const auto window = StartWindow(boxes);
  QSignalSpy finished(window.get(), &MainWindow::finished);
  boxes.while_open = [&] {
    QTest::mouseClick(Control<QPushButton>(*window, "cmdExe"), Qt::LeftButton);
  };
  Control<QListWidget>(*window, "lstDate")->setCurrentRow(295);

  QTest::mouseClick(Control<QPushButton>(*window, "cmdExe"), Qt::LeftButton);
  QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);

  QCOMPARE(finished.first().first().toInt(), 0);
  QCOMPARE(boxes.icons, QList<QMessageBox::Icon>{QMessageBox::Warning});
  QCOMPARE(boxes.titles, QStringList{Text("ゾルヴァ")});
  QCOMPARE(boxes.texts.first(), Text("2025-05-26 はどの銘柄にも足がありません。\n"
                                     "1001 の最新の足は 2025-05-23 です。"));
  QVERIFY(ReadFile(store_->root() / "DOVar7.TXT").starts_with(" 20250526 \r\n 0 \r\n"));
}

// A run over 2,000 instruments changes the progress lines 4,000 times. The
// lines take the latest texts at most once a frame (line 1 changes once a
// take), and the last texts are painted before the window ends.
void TestMainWindow::statusLinesTakeTextsAtMostOncePerFrameAndPaintTheEnd() {
  tools::DemoOptions demo;
  demo.instruments = 2000;
  tools::Progress quiet(false);
  tools::WriteDemoStore(store_->root() / "demo", demo, quiet);
  Boxes boxes;
  auto window = std::make_unique<MainWindow>(boxes.Hook());
  QVERIFY(window->startUp(store_->root() / "demo"));
  QVERIFY(QTest::qWaitForWindowExposed(window.get()));
  QLineEdit* progress = Control<QLineEdit>(*window, "txtBmenu_1");
  PaintLog paints(progress);
  QElapsedTimer clock;
  QList<qint64> takes;  // when line 1 took a text
  connect(progress, &QLineEdit::textChanged, progress, [&] { takes << clock.nsecsElapsed(); });
  QSignalSpy finished(window.get(), &MainWindow::finished);
  // Paints after the end no longer count: the program would be gone.
  connect(window.get(), &MainWindow::finished, progress, [&] { paints.clock.invalidate(); });

  clock.start();
  paints.clock.start();
  QTest::mouseClick(Control<QPushButton>(*window, "cmdExe"), Qt::LeftButton);
  QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);

  QCOMPARE(finished.first().first().toInt(), 0);
  const double rate = window->screen()->refreshRate();
  const qint64 frame_ns = std::llround(1e9 / (rate >= 1 && rate <= 1000 ? rate : 60));
  // The final take comes when the run ends, however soon after the last.
  QVERIFY2(takes.size() >= 2, qPrintable(QString::number(takes.size())));
  for (qsizetype i = 1; i + 1 < takes.size(); ++i) {
    QVERIFY2(takes[i] - takes[i - 1] >= frame_ns - 1'500'000,
             qPrintable(QStringLiteral("take %1 came %2 ms after the one before")
                            .arg(i)
                            .arg(static_cast<double>(takes[i] - takes[i - 1]) / 1e6)));
  }
  QCOMPARE(Line(*window, 1), Text("銘柄数: 2001/ 2001"));
  QVERIFY(!paints.texts.isEmpty());
  QCOMPARE(paints.texts.last(), Line(*window, 1));
}

void TestMainWindow::desktopStartFindsTheWorkingFolder_data() {
  QTest::addColumn<Remembered>("remembered");
  QTest::addColumn<bool>("workdir_given");
  QTest::addColumn<int>("picks_without_driver");  // picks of an empty folder before the store
  QTest::addColumn<bool>("cancel");               // the chooser is cancelled after those picks
  QTest::addColumn<int>("chooser_calls");
  QTest::newRow("remembered folder") << Remembered::kTheStore << false << 0 << false << 0;
  QTest::newRow("nothing remembered: chooser") << Remembered::kNothing << false << 0 << false << 1;
  QTest::newRow("remembered folder lost its driver: chooser")
      << Remembered::kAFolderWithoutDriver << false << 0 << false << 1;
  QTest::newRow("a pick without driver: warned, asked again")
      << Remembered::kNothing << false << 1 << false << 2;
  QTest::newRow("chooser cancelled") << Remembered::kNothing << false << 1 << true << 2;
  QTest::newRow("--workdir wins over the remembered folder")
      << Remembered::kAFolderWithoutDriver << true << 0 << false << 0;
}

void TestMainWindow::desktopStartFindsTheWorkingFolder() {
  QFETCH(Remembered, remembered);
  QFETCH(bool, workdir_given);
  QFETCH(int, picks_without_driver);
  QFETCH(bool, cancel);
  QFETCH(int, chooser_calls);
  WriteMarket(*store_);
  testing::TempFolder elsewhere;
  const std::filesystem::path empty_folder = elsewhere.root() / "empty";
  std::filesystem::create_directory(empty_folder);
  const QString store_folder = QString::fromStdString(store_->root().string());
  QSettings settings(QString::fromStdString((elsewhere.root() / "dovar7.conf").string()),
                     QSettings::IniFormat);
  if (remembered == Remembered::kTheStore) settings.setValue(kWorkdirKey, store_folder);
  if (remembered == Remembered::kAFolderWithoutDriver) {
    settings.setValue(kWorkdirKey, QString::fromStdString(empty_folder.string()));
  }
  const QVariant before = settings.value(kWorkdirKey);
  // The program does not work in the current folder.
  std::filesystem::current_path(elsewhere.root());

  QStringList starts;
  int picks = 0;
  const FolderChooser choose = [&](const QString& start) {
    starts << start;
    if (picks++ < picks_without_driver) return QString::fromStdString(empty_folder.string());
    return cancel ? QString() : store_folder;
  };
  Boxes boxes;
  MainWindow window(boxes.Hook());
  std::optional<std::filesystem::path> workdir;
  if (workdir_given) workdir = store_->root();
  const bool started = StartOnDesktop(window, workdir, settings, choose);

  QCOMPARE(starts.size(), chooser_calls);
  if (remembered == Remembered::kAFolderWithoutDriver && chooser_calls > 0) {
    // The chooser opens beside the folder that was lost.
    QCOMPARE(starts.first(), QString::fromStdString(elsewhere.root().string()));
  }
  QCOMPARE(boxes.icons.size(), picks_without_driver);
  for (const QString& text : boxes.texts) QVERIFY2(text.contains(Text("driver")), qPrintable(text));
  QCOMPARE(started, !cancel);
  QCOMPARE(window.isVisible(), !cancel);
  if (cancel) {
    QCOMPARE(settings.value(kWorkdirKey), before);
    return;
  }
  QCOMPARE(Control<QListWidget>(window, "lstDate")->count(), 300);
  // Remembered for the next start.
  QCOMPARE(settings.value(kWorkdirKey).toString(), store_folder);
}

// A run in desktop mode writes the result file and then the day's report in
// the working folder (not the current one), opens the report, and ends.
void TestMainWindow::desktopRunWritesTheReportBesideTheResultAndOpensIt() {
  WriteMarket(*store_);
  testing::TempFolder elsewhere;
  QSettings settings(QString::fromStdString((elsewhere.root() / "dovar7.conf").string()),
                     QSettings::IniFormat);
  settings.setValue(kWorkdirKey, QString::fromStdString(store_->root().string()));
  std::filesystem::current_path(elsewhere.root());
  OpenedUrls browser;
  Boxes boxes;
  MainWindow window(boxes.Hook());
  QSignalSpy finished(&window, &MainWindow::finished);
  QVERIFY(StartOnDesktop(window, {}, settings, [](const QString&) { return QString(); }));

  QTest::mouseClick(Control<QPushButton>(window, "cmdExe"), Qt::LeftButton);
  QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);

  QCOMPARE(finished.first().first().toInt(), 0);
  QVERIFY(boxes.titles.isEmpty());
  QVERIFY(ReadFile(store_->root() / "DOVar7.TXT").starts_with(" 20250523 \r\n 2 \r\n"));
  const std::filesystem::path page = store_->root() / "DOVar7.20250523.html";
  const std::string html = ReadFile(page);
  QVERIFY(html.starts_with("<!DOCTYPE html>"));
  QVERIFY(html.find(R"("hitCount":2,)") != std::string::npos);
  QCOMPARE(browser.urls, QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(page.string()))});
  QVERIFY(!std::filesystem::exists(elsewhere.root() / "DOVar7.TXT"));
}

// The report and the result change together: when the report cannot be
// written, the earlier result stays as it was.
void TestMainWindow::desktopReportThatCannotBeWrittenIsShownAsAnError() {
  WriteMarket(*store_);
  store_->Write("DOVar7.20250523.html/in the way", "");  // a folder where the report goes
  store_->Write("DOVar7.TXT", "the earlier result");
  testing::TempFolder elsewhere;
  QSettings settings(QString::fromStdString((elsewhere.root() / "dovar7.conf").string()),
                     QSettings::IniFormat);
  OpenedUrls browser;
  Boxes boxes;
  MainWindow window(boxes.Hook());
  QSignalSpy finished(&window, &MainWindow::finished);
  QVERIFY(
      StartOnDesktop(window, store_->root(), settings, [](const QString&) { return QString(); }));

  QTest::mouseClick(Control<QPushButton>(window, "cmdExe"), Qt::LeftButton);
  QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);

  QCOMPARE(finished.first().first().toInt(), 1);
  QCOMPARE(boxes.icons, QList<QMessageBox::Icon>{QMessageBox::Critical});
  QVERIFY2(boxes.texts.first().endsWith(QStringLiteral("DOVar7.20250523.html")),
           qPrintable(boxes.texts.first()));
  QVERIFY(browser.urls.isEmpty());
  QCOMPARE(ReadFile(store_->root() / "DOVar7.TXT"), std::string("the earlier result"));
}

// When the program that opens the report fails to start or ends with a
// status other than 0 (a browser that refuses to run), a warning box names
// the page and says why; the run's files stay and the program ends with 0.
void TestMainWindow::desktopReportThatCannotBeOpenedIsShownWithItsPath_data() {
  QTest::addColumn<QString>("script");  // the opener's shell script; empty: no such program
  QTest::addColumn<QString>("why");     // what the box says beside the path; empty: no box
  QTest::newRow("opener works") << QStringLiteral("exit 0") << QString();
  QTest::newRow("browser refuses")
      << QStringLiteral("echo 'Running as root without --no-sandbox is not supported.' >&2\nexit 1")
      << Text(
             "終了コード 1 で終わりました。\nRunning as root without --no-sandbox is not "
             "supported.");
  QTest::newRow("no such opener") << QString() << QStringLiteral("no-such-opener");
}

void TestMainWindow::desktopReportThatCannotBeOpenedIsShownWithItsPath() {
  QFETCH(QString, script);
  QFETCH(QString, why);
  WriteMarket(*store_);
  testing::TempFolder elsewhere;
  QString opener = QString::fromStdString((elsewhere.root() / "no-such-opener").string());
  if (!script.isEmpty()) {
    const std::filesystem::path program = elsewhere.root() / "opener";
    elsewhere.Write("opener", "#!/bin/sh\n" + script.toStdString() + "\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    opener = QString::fromStdString(program.string());
  }
  QSettings settings(QString::fromStdString((elsewhere.root() / "dovar7.conf").string()),
                     QSettings::IniFormat);
  Boxes boxes;
  MainWindow window(boxes.Hook());
  window.setReportOpener(opener);
  QSignalSpy finished(&window, &MainWindow::finished);
  QVERIFY(
      StartOnDesktop(window, store_->root(), settings, [](const QString&) { return QString(); }));

  QTest::mouseClick(Control<QPushButton>(window, "cmdExe"), Qt::LeftButton);
  QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);

  QCOMPARE(finished.first().first().toInt(), 0);
  const std::filesystem::path page = store_->root() / "DOVar7.20250523.html";
  QVERIFY(ReadFile(page).starts_with("<!DOCTYPE html>"));
  if (why.isEmpty()) {
    QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join(QStringLiteral("|"))));
    return;
  }
  QCOMPARE(boxes.icons, QList<QMessageBox::Icon>{QMessageBox::Warning});
  const QString& text = boxes.texts.first();
  QVERIFY2(text.contains(QString::fromStdString(page.string())), qPrintable(text));
  QVERIFY2(text.contains(why), qPrintable(text));
}

// A driver that cannot be read is a read error naming it, not "cannot
// write"; one of garbage bytes shows its store's path escaped, never garbled.
void TestMainWindow::brokenDriverIsShownAsWhatItIs_data() {
  QTest::addColumn<bool>("unreadable");  // else: garbage bytes
  QTest::addColumn<QString>("title");
  QTest::addColumn<QString>("shows");
  QTest::newRow("unreadable driver")
      << true << Text("エラー番号　 75") << Text("読み取りが許可されていません。");
  QTest::newRow("garbage driver") << false << Text("エラー番号　 76")
                                  << QStringLiteral("\\x01\\x7F\\x02/comtype.tbl");
}

void TestMainWindow::brokenDriverIsShownAsWhatItIs() {
  QFETCH(bool, unreadable);
  QFETCH(QString, title);
  QFETCH(QString, shows);
  WriteMarket(*store_);
  const std::filesystem::path driver = store_->root() / "driver";
  if (unreadable) {
    if (::geteuid() == 0) QSKIP("permissions do not bind root");
    std::filesystem::permissions(driver, std::filesystem::perms::none);
  } else {
    store_->Write("driver", std::string("\x01\x7F\x02/\r\n"));
  }
  Boxes boxes;
  MainWindow window(boxes.Hook());
  window.startUp();
  std::filesystem::permissions(driver, std::filesystem::perms::owner_all);

  QCOMPARE(boxes.titles, QStringList{title});
  const QString& text = boxes.texts.first();
  QVERIFY2(text.startsWith(QStringLiteral("エラー番号 ") + title.mid(7) + QStringLiteral(":")),
           qPrintable(text));
  QVERIFY2(text.contains(shows), qPrintable(text));
  QVERIFY2(!text.contains(QChar(0x01)) && !text.contains(QChar::ReplacementCharacter),
           qPrintable(text));
}

// Plain dovar7 keeps the classic window: no universe list, whatever lists the
// store holds, and the hidden selector screens every instrument.
void TestMainWindow::classicWindowOffersNoUniverse() {
  WriteMarket(*store_);
  WriteUniverseFiles(*store_);
  Boxes boxes;
  const auto window = StartWindow(boxes);
  QVERIFY(window->isVisible());
  QCOMPARE(window->size(), QSize(363, 294));
  QCOMPARE(Control<QWidget>(*window, "fraBmenu")->geometry(), QRect(6, 18, 351, 265));
  QVERIFY(window->findChild<QListWidget*>(QStringLiteral("lstUniverse")) == nullptr);
  QVERIFY(window->findChild<QWidget*>(QStringLiteral("lblUniverse")) == nullptr);
  QVERIFY(Control<QRadioButton>(*window, "optKubun_0")->isChecked());
}

// The list stands beside the dates, every control of the classic window
// stays where it was, and nothing is cut by the frame or the window.
void TestMainWindow::desktopWindowOffersTheStoresUniversesBesideTheDates() {
  WriteMarket(*store_);
  WriteUniverseFiles(*store_);
  testing::TempFolder elsewhere;
  const std::unique_ptr<QSettings> settings = SettingsIn(elsewhere);
  Boxes boxes;
  MainWindow window(boxes.Hook());
  QVERIFY(StartOnDesktop(window, store_->root(), *settings, NoFolderChosen));
  QVERIFY(QTest::qWaitForWindowExposed(&window));

  const auto* universes = Control<QListWidget>(window, "lstUniverse");
  QStringList captions;
  for (int row = 0; row < universes->count(); ++row) captions << universes->item(row)->text();
  QCOMPARE(captions, (QStringList{Text("全銘柄"), Text("東証１部"), Text("日経平均採用銘柄"),
                                  Text("ユーザー5"), Text("ユーザー07 空売り候補")}));
  QCOMPARE(universes->currentRow(), 0);
  QVERIFY(universes->isVisible());
  QVERIFY(Control<QWidget>(window, "lblUniverse")->isVisible());

  const auto* frame = Control<QWidget>(window, "fraBmenu");
  QCOMPARE(window.minimumSize(), window.maximumSize());
  QCOMPARE(frame->geometry().topLeft(), QPoint(6, 18));
  QCOMPARE(frame->height(), 265);
  QCOMPARE(Control<QWidget>(window, "lstDate")->geometry(), QRect(246, 78, 89, 172));
  // Stop keeps to the right edge, over the universe list.
  QCOMPARE(Control<QWidget>(window, "cmdEnd")->geometry(), QRect(479, 24, 41, 25));
  QCOMPARE(Control<QWidget>(window, "cmdExe")->geometry(), QRect(192, 24, 47, 31));
  const QRect dates = Control<QWidget>(window, "lstDate")->geometry();
  QVERIFY(universes->geometry().left() > dates.right());
  QCOMPARE(universes->geometry().top(), dates.top());
  QCOMPARE(universes->geometry().bottom(), dates.bottom());
  QVERIFY(window.rect().contains(frame->geometry()));
  for (const QWidget* control : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (!control->isVisible()) continue;
    QVERIFY2(frame->contentsRect().contains(control->geometry()),
             qPrintable(control->objectName()));
  }
  // The whole caption of the longest entry fits the list.
  const QFontMetrics metrics(universes->font());
  for (const QString& caption : captions) {
    QVERIFY2(metrics.horizontalAdvance(caption) < universes->viewport()->width(),
             qPrintable(caption));
  }
}

void TestMainWindow::desktopRunScreensTheUniverseChosen_data() {
  QTest::addColumn<QString>("caption");
  QTest::addColumn<bool>("by_keyboard");  // else: a click on the entry
  QTest::addColumn<QStringList>("cli_options");
  QTest::addColumn<int>("records");
  QTest::addColumn<QString>("key");
  QTest::newRow("東証１部: a code table")
      << Text("東証１部") << false << QStringList{QStringLiteral("--category"), QStringLiteral("2")}
      << 2 << QStringLiteral("2");
  QTest::newRow("a user list") << Text("ユーザー07 空売り候補") << false
                               << QStringList{QStringLiteral("--category"), QStringLiteral("13"),
                                              QStringLiteral("--user-list"), QStringLiteral("07")}
                               << 1 << QStringLiteral("13:07");
  QTest::newRow("a user list whose name has another case, by the arrow keys")
      << Text("ユーザー5") << true
      << QStringList{QStringLiteral("--category"), QStringLiteral("13"),
                     QStringLiteral("--user-list"), QStringLiteral("5")}
      << 1 << QStringLiteral("13:5");
  QTest::newRow("全銘柄 again") << Text("全銘柄") << false << QStringList{} << 4
                                << QStringLiteral("0");
}

// The run screens the universe picked in the list, as the command line does
// with the same category, and the pick is remembered.
void TestMainWindow::desktopRunScreensTheUniverseChosen() {
  QFETCH(QString, caption);
  QFETCH(bool, by_keyboard);
  QFETCH(QStringList, cli_options);
  QFETCH(int, records);
  QFETCH(QString, key);
  WriteMarket(*store_);
  WriteUniverseFiles(*store_);
  testing::TempFolder elsewhere;
  const std::unique_ptr<QSettings> settings = SettingsIn(elsewhere);
  // Starts on another choice, so that every row changes it.
  settings->setValue(kUniverseKey,
                     caption == Text("全銘柄") ? QStringLiteral("9") : QStringLiteral("0"));
  std::string window_result;
  {
    OpenedUrls browser;
    Boxes boxes;
    MainWindow window(boxes.Hook());
    QSignalSpy finished(&window, &MainWindow::finished);
    QVERIFY(StartOnDesktop(window, store_->root(), *settings, NoFolderChosen));
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QListWidget* universes = Control<QListWidget>(window, "lstUniverse");
    const QList<QListWidgetItem*> found = universes->findItems(caption, Qt::MatchExactly);
    QCOMPARE(found.size(), 1);
    const int row = universes->row(found.first());
    if (by_keyboard) {
      universes->setFocus();
      for (int k = universes->currentRow(); k < row; ++k) QTest::keyClick(universes, Qt::Key_Down);
      QTest::keyClick(universes, Qt::Key_Return);  // Enter runs, as on the dates
    } else {
      QTest::mouseClick(universes->viewport(), Qt::LeftButton, {},
                        universes->visualItemRect(found.first()).center());
      QCOMPARE(universes->currentRow(), row);
      QTest::mouseClick(Control<QPushButton>(window, "cmdExe"), Qt::LeftButton);
    }
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);

    QCOMPARE(finished.first().first().toInt(), 0);
    QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join(QStringLiteral("|"))));
    QCOMPARE(Line(window, 1), Text("銘柄数: %1/ %1").arg(records));
    QCOMPARE(settings->value(kUniverseKey).toString(), key);
    window_result = ReadFile(store_->root() / "DOVar7.TXT");
  }  // the window lets go of the store

  QCOMPARE(ReadFile(store_->root() / "store/KENKUBUN.TBL").size(),
           static_cast<std::size_t>(records) * 70);
  std::filesystem::remove(store_->root() / "DOVar7.TXT");
  std::vector<std::string> args{"dovar7-cli", "--quiet"};
  for (const QString& option : cli_options) args.push_back(option.toStdString());
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  std::ostringstream out, err;
  QCOMPARE(RunCli(static_cast<int>(argv.size()), argv.data(), out, err, false), 0);
  QCOMPARE(ReadFile(store_->root() / "DOVar7.TXT"), window_result);
}

void TestMainWindow::desktopStartChoosesTheRememberedUniverse_data() {
  QTest::addColumn<QString>("remembered");  // empty: nothing
  QTest::addColumn<QString>("caption");
  QTest::addColumn<int>("category");
  QTest::addColumn<QString>("user_list");
  QTest::newRow("nothing remembered") << QString() << Text("全銘柄") << 0 << QString();
  QTest::newRow("a code table") << QStringLiteral("9") << Text("日経平均採用銘柄") << 9
                                << QString();
  QTest::newRow("a user list") << QStringLiteral("13:07") << Text("ユーザー07 空売り候補") << 13
                               << QStringLiteral("07");
  QTest::newRow("a user list the store lacks")
      << QStringLiteral("13:42") << Text("全銘柄") << 0 << QString();
  QTest::newRow("a code table the store lacks")
      << QStringLiteral("3") << Text("全銘柄") << 0 << QString();
}

// The start chooses what was remembered while the store offers it, and
// remembers nothing itself.
void TestMainWindow::desktopStartChoosesTheRememberedUniverse() {
  QFETCH(QString, remembered);
  QFETCH(QString, caption);
  QFETCH(int, category);
  QFETCH(QString, user_list);
  WriteMarket(*store_);
  WriteUniverseFiles(*store_);
  testing::TempFolder elsewhere;
  const std::unique_ptr<QSettings> settings = SettingsIn(elsewhere);
  if (!remembered.isEmpty()) settings->setValue(kUniverseKey, remembered);
  Boxes boxes;
  MainWindow window(boxes.Hook());
  QVERIFY(StartOnDesktop(window, store_->root(), *settings, NoFolderChosen));

  const auto* universes = Control<QListWidget>(window, "lstUniverse");
  QVERIFY(universes->currentItem() != nullptr);
  QCOMPARE(universes->currentItem()->text(), caption);
  const std::string option = "optKubun_" + std::to_string(category);
  QVERIFY(Control<QRadioButton>(window, option.c_str())->isChecked());
  QCOMPARE(Control<QLineEdit>(window, "txtUserShtNo")->text(), user_list);
  QCOMPARE(settings->contains(kUniverseKey), !remembered.isEmpty());
  if (!remembered.isEmpty()) QCOMPARE(settings->value(kUniverseKey).toString(), remembered);
}

}  // namespace dovar7

QTEST_MAIN(dovar7::TestMainWindow)
#include "tst_main_window.moc"
