#ifndef DOVAR7_WINDOW_MAIN_WINDOW_H_
#define DOVAR7_WINDOW_MAIN_WINDOW_H_

#include <QElapsedTimer>
#include <QMessageBox>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <array>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "report/report_collector.h"
#include "run/calendar.h"
#include "run/screening_run.h"
#include "store/search_universe.h"
#include "store/session.h"
#include "store/store_lock.h"
#include "window/run_relay.h"

class QCloseEvent;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSettings;

namespace dovar7 {

// The window frmVOZi7: the date list, Execute and Stop, and the seven status
// lines of a screening run. It holds no logic of the run; it starts the core's
// RunScreening on a worker thread and shows what the run reports.
//
// Controls keep their names as member and objectName. The elements of the
// control arrays are named "<array>_<index>": txtBmenu_0 .. txtBmenu_6,
// optKubun_0 .. optKubun_14.
//
// The window never ends the process itself: it emits finished(exit code) and
// the owner decides (main.cpp quits the application). Message boxes go through
// a MessageBoxHook, so that tests can record them instead of blocking.
//
// While a run is under way the status lines take the run's texts at most once
// per frame of the window's screen: the latest text of each line wins, every
// hit still passes through the hit lines in order, and the final texts are
// painted when the run ends.
class MainWindow : public QWidget {
  Q_OBJECT

 public:
  // Shows a message box with `icon` (critical for errors, warning otherwise)
  // and an OK button; returns when the user closed it.
  using MessageBoxHook = std::function<void(QWidget* parent, QMessageBox::Icon icon,
                                            const QString& title, const QString& text)>;

  // A null `message_box` shows a QMessageBox.
  explicit MainWindow(MessageBoxHook message_box = {}, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The start-up sequence, in order: centre the window on the screen; read
  // "driver" and "comtype.tbl" in the working folder `working_dir` (empty:
  // the current folder), where the run writes its files; lock the store; show the
  // window; load the calendar in the daily time frame, fill lstDate and select
  // the newest day of the reference instrument; give cmdExe the focus.
  // Returns true when the window waits for Execute. An error is shown in a
  // message box and then finished(1) is emitted.
  bool startUp(std::filesystem::path working_dir = {});

  // In desktop mode a run that wrote its result file also writes the day's
  // report page beside it (ReportFileName) and opens it before the program
  // ends; when it cannot be opened, a warning box names the page and why.
  // Set before startUp.
  void setDesktopMode(bool desktop) { desktop_ = desktop; }

  // Desktop mode also offers the universe beside the dates (lstUniverse):
  // 全銘柄 and the code tables and user lists the store holds
  // (StoreUniverseOffers). The choice is remembered in `settings` under
  // kUniverseKey whenever the user changes it, and chosen again at the next
  // start while the store still offers it (else 全銘柄). `settings` must
  // outlive the window; null: nothing is remembered. Set before startUp.
  void setDesktopSettings(QSettings* settings) { settings_ = settings; }

  // The program that opens the report page in desktop mode, run with the
  // page's path and waited for: a start that fails, or an end with a status
  // other than 0 within some seconds, is the page not opened, and what the
  // program wrote to its standard error says why. Empty (the default):
  // QDesktopServices::openUrl, which says only whether it found a program.
  void setReportOpener(QString program) { report_opener_ = std::move(program); }

  // In desktop mode, a run that wrote its files also shows the evening's news
  // (NewsOfRun) as a desktop notification; one that cannot be shown is a
  // warning on standard error. Set before a run.
  void setNotifyAfterRun(bool notify) { notify_ = notify; }

  // Shows a box through the window's MessageBoxHook.
  void showBox(QMessageBox::Icon icon, const QString& title, const QString& text);

  // The name of the report page of a run on `search_date` (YYYYMMDD):
  // "DOVar7.YYYYMMDD.html", or "DOVar7.html" without a date.
  static std::filesystem::path ReportFileName(std::int32_t search_date);

 signals:
  // The program is done: 0 after a complete run (the result file written),
  // after Stop or after closing the window; 1 after an error was shown.
  void finished(int exitCode);

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Enter on the date list runs as Execute does.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private slots:
  void cmdExeClick();
  void cmdEndClick();
  void cmdDateReadClick();

 private:
  void statusWaiting();
  void applyStatusChanges();
  void startRun();
  // Desktop mode: opens the report page written beside the result file.
  void openReport(const std::filesystem::path& page);
  // Desktop mode with the notification set: shows the news of the run.
  void notifyOfRun();
  // Runs `program` on the page at `path`; returns why it did not open the
  // page, or an empty text.
  static QString RunReportOpener(const QString& program, const QString& path);
  void buildControls();
  // Desktop mode: widens the window for lstUniverse beside lstDate; the
  // controls of the classic window stay where they are.
  void buildUniverseChoice();
  // Fills lstUniverse with what the store offers and selects the remembered
  // choice.
  void fillUniverseChoice();
  // Sets the universe of the next run to lstUniverse's entry `row`.
  void chooseUniverse(int row);
  void centreOnScreen();
  void fillDateList(const DateList& list);
  UniverseChoice universeChoice() const;
  int selectedDateIndex() const;
  void runFinished();
  void stopRun();
  void showRunMessage(const QString& title, const QString& text);
  void endWithError(std::exception_ptr error);
  void end(int exit_code);

  // The controls, named as the window names them.
  QFrame* fraBmenu;
  QLabel* Image1;
  QPushButton* cmdExe;
  QPushButton* cmdEnd;
  std::array<QLineEdit*, kStatusLineCount> txtBmenu;
  QListWidget* lstDate;
  QPushButton* cmdDateRead;
  QFrame* fraKubun;
  std::array<QRadioButton*, kCategoryCount> optKubun;
  QLineEdit* txtUserShtNo;
  // Desktop mode only; null in the classic window.
  QLabel* lblUniverse = nullptr;
  QListWidget* lstUniverse = nullptr;

  MessageBoxHook message_box_;
  std::filesystem::path working_dir_;  // empty: the current folder
  Session session_;
  std::optional<StoreLock> store_lock_;
  bool desktop_ = false;
  QString report_opener_;          // empty: QDesktopServices::openUrl
  QSettings* settings_ = nullptr;  // desktop mode: where the universe is remembered
  bool notify_ = false;
  float carried_last_bar_ = 0;  // session_.bars.last_bar as the run started, for the news
  bool started_ = false;           // start-up completed: Execute may run
  bool running_ = false;           // a run is under way on worker_
  bool ended_ = false;             // finished was emitted; the window does nothing more
  int newest_index_ = -1;          // the date list entry of the newest bar of 1001

  std::unique_ptr<RunRelay> relay_;
  std::optional<ReportCollector> report_;  // desktop mode: filled by worker_, read after joining it
  RunRequest request_;
  std::thread worker_;
  std::optional<RunResult> run_result_;  // written by worker_, read after joining it
  std::exception_ptr run_error_;         // likewise

  // Status changes are taken at most once a frame: on the relay's call when a
  // frame has passed since the last take, else when paint_timer_ runs out.
  qint64 frame_ns_ = 0;
  QElapsedTimer last_take_;
  QTimer paint_timer_;
};

// The settings key of the universe last chosen in desktop mode (UniverseKey).
inline constexpr const char* kUniverseKey = "universe";

}  // namespace dovar7

#endif  // DOVAR7_WINDOW_MAIN_WINDOW_H_
