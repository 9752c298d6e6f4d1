// The window on a small store written by each test: start-up, a complete run
// against the command line's result, Stop, and the error boxes.
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "store/store_lock.h"
#include "testing/screen_fixture.h"
#include "util/shift_jis.h"
#include "window/main_window.h"

namespace dovar7 {
namespace {

using testing::Days;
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

// Records the message boxes instead of showing them; `while_open` runs as if
// the user acted while the box stands.
struct Boxes {
  QStringList titles;
  QStringList texts;
  std::function<void()> while_open;

  MainWindow::MessageBoxHook Hook() {
    return [this](QWidget*, const QString& title, const QString& text) {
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

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

enum class Breakage { kNoComtype, kNoDriver, kNoMonthlyCalendar, kStoreInUse };
enum class StopBy { kStopButton, kClosingTheWindow };

}  // namespace
}  // namespace dovar7

// Declared before the data functions use them as column types.
Q_DECLARE_METATYPE(dovar7::Breakage)
Q_DECLARE_METATYPE(dovar7::StopBy)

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
  void failedUniverseBuildEndsWithCode1AfterItsBox();
  void stopDuringARunLeavesTheEarlierResultFile_data();
  void stopDuringARunLeavesTheEarlierResultFile();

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

}  // namespace dovar7

QTEST_MAIN(dovar7::TestMainWindow)
#include "tst_main_window.moc"
