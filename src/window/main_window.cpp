#include "window/main_window.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPalette>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryFile>
#include <QUrl>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "cli/desktop_notification.h"
#include "report/market_notes.h"
#include "report/run_files.h"
#include "run/calendar.h"
#include "run/evening_news.h"
#include "run/result_file.h"
#include "run/startup.h"
#include "util/civil_date.h"
#include "util/error.h"
#include "util/file_bytes.h"
#include "util/number_text.h"
#include "util/utf8.h"
#include "window/universe_offers.h"
#include "window/window_art.h"

namespace dovar7 {
namespace {

// Positions and sizes are given in twips, relative to the container.
constexpr int kTwipsPerPixel = 15;

constexpr QRect Twips(int left, int top, int width, int height) {
  return QRect(left / kTwipsPerPixel, top / kTwipsPerPixel, width / kTwipsPerPixel,
               height / kTwipsPerPixel);
}

constexpr QSize kClientSize(5445 / kTwipsPerPixel, 4410 / kTwipsPerPixel);
constexpr QRect kFraBmenu = Twips(90, 270, 5265, 3975);
constexpr QRect kImage1 = Twips(480, 360, 2250, 525);
constexpr QRect kCmdExe = Twips(2880, 360, 705, 465);
constexpr QRect kCmdEnd = Twips(4410, 360, 615, 375);
constexpr QRect kLstDate = Twips(3690, 1170, 1335, 2580);
constexpr QRect kCmdDateRead = Twips(5310, 2970, 615, 615);
constexpr QRect kFraKubun = Twips(5220, 3600, 2775, 3975);
constexpr QRect kTxtUserShtNo = Twips(2160, 3360, 495, 270);

// Desktop mode: the window and its frame are wider by the universe list,
// which stands beside the date list as high as it, under its caption.
constexpr QSize kDesktopClientSize(8220 / kTwipsPerPixel, 4410 / kTwipsPerPixel);
constexpr QRect kDesktopFraBmenu = Twips(90, 270, 8040, 3975);
constexpr QRect kLblUniverse = Twips(5100, 900, 2700, 240);
constexpr QRect kLstUniverse = Twips(5100, 1170, 2700, 2580);
// Stop keeps to the right edge, above the right edge of the universe list.
constexpr QRect kDesktopCmdEnd = Twips(7185, 360, 615, 375);

// txtBmenu(k) lies at 240, 1200 + 360 k, 3375 x 375.
constexpr QRect TxtBmenuPlace(int k) { return Twips(240, 1200 + 360 * k, 3375, 375); }

// optKubun(k) lies at 120, 240 + 240 k, 2175 x 255; index 13 is narrower.
constexpr QRect OptKubunPlace(int k) {
  return Twips(120, 240 + 240 * k, k == 13 ? 2055 : 2175, 255);
}

constexpr QRgb kWindowColour = qRgb(255, 192, 192);
constexpr QRgb kFrameColour = qRgb(255, 128, 128);
constexpr QRgb kExeColour = qRgb(255, 192, 128);
constexpr QRgb kEndColour = qRgb(255, 192, 192);
constexpr QRgb kHitTextColour = qRgb(0, 0, 255);

// The frame rate assumed for a screen that does not tell its own.
constexpr double kDefaultFrameRate = 60;

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void SetColour(QWidget* widget, QPalette::ColorRole role, QRgb colour) {
  QPalette palette = widget->palette();
  palette.setColor(role, QColor(colour));
  widget->setPalette(palette);
}

void ShowBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
  // A label wants its lines broken by LF alone.
  QMessageBox box(icon, title, FromUtf8(PlainLineBreaks(text.toStdString())), QMessageBox::Ok,
                  parent);
  box.exec();
}

// The length of one frame of `screen`, in nanoseconds.
qint64 FrameNanoseconds(const QScreen* screen) {
  double rate = screen != nullptr ? screen->refreshRate() : 0;
  if (!(rate >= 1 && rate <= 1000)) rate = kDefaultFrameRate;
  return std::llround(1e9 / rate);
}

}  // namespace

MainWindow::MainWindow(MessageBoxHook message_box, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      message_box_(message_box ? std::move(message_box) : MessageBoxHook(ShowBox)) {
  buildControls();
  paint_timer_.setSingleShot(true);
  paint_timer_.setTimerType(Qt::PreciseTimer);
  connect(&paint_timer_, &QTimer::timeout, this, &MainWindow::applyStatusChanges);
}

MainWindow::~MainWindow() {
  if (worker_.joinable()) {
    relay_->RequestStop();
    worker_.join();
  }
}

void MainWindow::buildControls() {
  setObjectName(QStringLiteral("frmVOZi7"));
  setWindowTitle(QString::fromUtf8("ゾルヴァ"));
  setWindowIcon(PaintWindowIcon());
  setFixedSize(kClientSize);
  setAutoFillBackground(true);
  SetColour(this, QPalette::Window, kWindowColour);
  QFont font(QStringLiteral("Noto Sans CJK JP"));
  font.setPixelSize(12);
  setFont(font);

  fraBmenu = new QFrame(this);
  fraBmenu->setObjectName(QStringLiteral("fraBmenu"));
  fraBmenu->setFrameStyle(QFrame::Box | QFrame::Sunken);
  fraBmenu->setGeometry(kFraBmenu);
  fraBmenu->setAutoFillBackground(true);
  SetColour(fraBmenu, QPalette::Window, kFrameColour);

  Image1 = new QLabel(fraBmenu);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setGeometry(kImage1);
  Image1->setPixmap(PaintTitlePicture());
  Image1->setToolTip(QString::fromUtf8("売り候補銘柄検索（全銘柄）"));

  cmdExe = new QPushButton(QString::fromUtf8("実行"), fraBmenu);
  cmdExe->setObjectName(QStringLiteral("cmdExe"));
  cmdExe->setGeometry(kCmdExe);
  SetColour(cmdExe, QPalette::Button, kExeColour);
  connect(cmdExe, &QPushButton::clicked, this, &MainWindow::cmdExeClick);

  cmdEnd = new QPushButton(QString::fromUtf8("中止"), fraBmenu);
  cmdEnd->setObjectName(QStringLiteral("cmdEnd"));
  cmdEnd->setGeometry(kCmdEnd);
  SetColour(cmdEnd, QPalette::Button, kEndColour);
  cmdEnd->setToolTip(QString::fromUtf8("「ゾルヴァ」検索を中止します。"));
  connect(cmdEnd, &QPushButton::clicked, this, &MainWindow::cmdEndClick);

  // The status lines only show what the run writes; read-only, so that
  // nothing typed can stand in them (lines 5 and 6 stay empty), and out of
  // the Tab order.
  for (int k = 0; k < static_cast<int>(txtBmenu.size()); ++k) {
    QLineEdit* line = new QLineEdit(fraBmenu);
    line->setObjectName(QStringLiteral("txtBmenu_%1").arg(k));
    line->setGeometry(TxtBmenuPlace(k));
    line->setReadOnly(true);
    line->setFocusPolicy(Qt::NoFocus);
    // The line of the latest hit is blue.
    if (k == static_cast<int>(StatusLine::kLatestHit)) {
      SetColour(line, QPalette::Text, kHitTextColour);
    }
    txtBmenu[static_cast<std::size_t>(k)] = line;
  }

  lstDate = new QListWidget(fraBmenu);
  lstDate->setObjectName(QStringLiteral("lstDate"));
  lstDate->setGeometry(kLstDate);
  lstDate->setSelectionMode(QAbstractItemView::SingleSelection);
  lstDate->installEventFilter(this);

  // The calendar load is this hidden button's handler; start-up calls it.
  cmdDateRead = new QPushButton(QString::fromUtf8("日付読込"), fraBmenu);
  cmdDateRead->setObjectName(QStringLiteral("cmdDateRead"));
  cmdDateRead->setGeometry(kCmdDateRead);
  cmdDateRead->setVisible(false);
  connect(cmdDateRead, &QPushButton::clicked, this, &MainWindow::cmdDateReadClick);

  // The category selector is never shown, so a run always screens the
  // category of the option set here (0, all instruments).
  fraKubun = new QFrame(fraBmenu);
  fraKubun->setObjectName(QStringLiteral("fraKubun"));
  fraKubun->setFrameStyle(QFrame::Box | QFrame::Sunken);
  fraKubun->setGeometry(kFraKubun);
  fraKubun->setVisible(false);
  for (int k = 0; k < kCategoryCount; ++k) {
    QRadioButton* option =
        new QRadioButton(FromUtf8(kCategoryCaptions[static_cast<std::size_t>(k)]), fraKubun);
    option->setObjectName(QStringLiteral("optKubun_%1").arg(k));
    option->setGeometry(OptKubunPlace(k));
    option->setChecked(k == 0);
    optKubun[static_cast<std::size_t>(k)] = option;
  }
  txtUserShtNo = new QLineEdit(fraKubun);
  txtUserShtNo->setObjectName(QStringLiteral("txtUserShtNo"));
  txtUserShtNo->setGeometry(kTxtUserShtNo);
  txtUserShtNo->setMaxLength(2);
  txtUserShtNo->setVisible(false);
}

void MainWindow::buildUniverseChoice() {
  setFixedSize(kDesktopClientSize);
  fraBmenu->setGeometry(kDesktopFraBmenu);
  cmdEnd->setGeometry(kDesktopCmdEnd);

  lblUniverse = new QLabel(QString::fromUtf8("検索対象"), fraBmenu);
  lblUniverse->setObjectName(QStringLiteral("lblUniverse"));
  lblUniverse->setGeometry(kLblUniverse);

  lstUniverse = new QListWidget(fraBmenu);
  lstUniverse->setObjectName(QStringLiteral("lstUniverse"));
  lstUniverse->setGeometry(kLstUniverse);
  lstUniverse->setSelectionMode(QAbstractItemView::SingleSelection);
  // A caption wider than the list ends in an ellipsis rather than scrolling.
  lstUniverse->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  lstUniverse->setTextElideMode(Qt::ElideRight);
  lstUniverse->installEventFilter(this);
  lblUniverse->setBuddy(lstUniverse);
}

void MainWindow::fillUniverseChoice() {
  const QString remembered = settings_ != nullptr
                                 ? settings_->value(QString::fromUtf8(kUniverseKey)).toString()
                                 : QString();
  int chosen = 0;
  for (const UniverseOffer& offer : StoreUniverseOffers(session_.data_path)) {
    auto* item = new QListWidgetItem(FromUtf8(offer.caption), lstUniverse);
    item->setData(Qt::UserRole, offer.choice.category);
    item->setData(Qt::UserRole + 1, FromUtf8(offer.choice.user_list_number));
    // A caption longer than the list is cut; its whole text and file show on hover.
    item->setToolTip(offer.file.empty() ? item->text()
                                        : item->text() + QStringLiteral("\n") +
                                              FromUtf8(PrintableText(offer.file)));
    if (FromUtf8(UniverseKey(offer.choice)) == remembered) chosen = lstUniverse->row(item);
  }
  lstUniverse->setCurrentRow(chosen);
  chooseUniverse(chosen);
  // Only what the user picks is remembered, not what the start chose.
  connect(lstUniverse, &QListWidget::currentRowChanged, this, [this](int row) {
    chooseUniverse(row);
    if (settings_ == nullptr || row < 0) return;
    settings_->setValue(QString::fromUtf8(kUniverseKey), FromUtf8(UniverseKey(universeChoice())));
    settings_->sync();
  });
}

void MainWindow::chooseUniverse(int row) {
  const QListWidgetItem* item = lstUniverse->item(row);
  if (item == nullptr) return;
  // The run takes its universe from the classic selector, as it always did.
  const int category = item->data(Qt::UserRole).toInt();
  if (category < 0 || category >= kCategoryCount) return;
  optKubun[static_cast<std::size_t>(category)]->setChecked(true);
  txtUserShtNo->setText(item->data(Qt::UserRole + 1).toString());
  Image1->setToolTip(QString::fromUtf8("売り候補銘柄検索（") + item->text() +
                     QString::fromUtf8("）"));
}

bool MainWindow::startUp(std::filesystem::path working_dir) {
  if (started_ || ended_) return started_;
  working_dir_ = std::move(working_dir);
  if (desktop_ && lstUniverse == nullptr) buildUniverseChoice();
  centreOnScreen();
  try {
    const auto current_folder = [] { return std::filesystem::current_path(); };
    ReadStartupFiles(session_,
                     working_dir_.empty() ? WithFilesystemErrors(current_folder) : working_dir_);
    // Held for the life of the window: a second program on the same store
    // would rewrite the universe file under this one's run.
    store_lock_.emplace(session_.data_path);
    // The files a run killed while renaming left go into place, without a word.
    CompleteFileBatch(working_dir_);
    if (lstUniverse != nullptr) fillUniverseChoice();
    show();
    const DateList list = LoadStartupCalendar(session_);
    fillDateList(list);
    cmdExe->setFocus();
    started_ = true;
  } catch (...) {
    endWithError(std::current_exception());
  }
  return started_;
}

void MainWindow::showBox(QMessageBox::Icon icon, const QString& title, const QString& text) {
  message_box_(this, icon, title, text);
}

std::filesystem::path MainWindow::ReportFileName(std::int32_t search_date) {
  if (IsoDate(search_date).empty()) return "DOVar7.html";
  return "DOVar7." + std::to_string(search_date) + ".html";
}

void MainWindow::centreOnScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->geometry();
  const QSize outer = frameGeometry().size();
  move(area.x() + (area.width() - outer.width()) / 2,
       area.y() + (area.height() - outer.height()) / 2);
}

void MainWindow::fillDateList(const DateList& list) {
  newest_index_ = list.selected;
  lstDate->clear();
  for (const std::string& entry : list.entries) lstDate->addItem(FromUtf8(entry));
  if (list.selected >= 0 && list.selected < lstDate->count()) {
    lstDate->setCurrentRow(list.selected);
    lstDate->scrollToItem(lstDate->currentItem());
  } else {
    lstDate->setCurrentRow(-1);
    lstDate->clearSelection();
  }
}

void MainWindow::cmdDateReadClick() {
  if (ended_ || running_) return;
  try {
    fillDateList(LoadCalendar(session_));
  } catch (...) {
    endWithError(std::current_exception());
  }
}

int MainWindow::selectedDateIndex() const {
  const QList<QListWidgetItem*> selected = lstDate->selectedItems();
  return selected.isEmpty() ? -1 : lstDate->row(selected.first());
}

UniverseChoice MainWindow::universeChoice() const {
  UniverseChoice choice;
  for (int k = 0; k < kCategoryCount; ++k) {
    if (optKubun[static_cast<std::size_t>(k)]->isChecked()) {
      choice.category = k;
      break;
    }
  }
  choice.user_list_number = txtUserShtNo->text().toStdString();
  return choice;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == lstDate || watched == lstUniverse) && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      cmdExeClick();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void MainWindow::cmdExeClick() {
  // One run at a time: a press while a run is under way, or while the
  // warning below stands, is refused.
  if (!started_ || running_ || ended_) return;
  running_ = true;
  request_ = RunRequest{};
  request_.selected_index = selectedDateIndex();
  request_.universe = universeChoice();
  if (const auto late = AfterNewestBar(session_.calendar, newest_index_, request_.selected_index)) {
    // The store was not refreshed for that day: the run finds nothing.
    showBox(QMessageBox::Warning, windowTitle(),
            FromUtf8(IsoDate(late->day) + " はどの銘柄にも足がありません。\n1001 の最新の足は " +
                     IsoDate(late->newest) + " です。"));
    if (ended_) return;  // stopped while the box stood
  }
  startRun();
}

void MainWindow::startRun() {
  relay_ = std::make_unique<RunRelay>(
      this, [this](const QString& title, const QString& text) { showRunMessage(title, text); },
      [this] { statusWaiting(); });
  frame_ns_ = FrameNanoseconds(screen());
  last_take_.invalidate();
  ReportCollector* report = nullptr;
  carried_last_bar_ = session_.bars.last_bar;
  if (desktop_) {
    report = &report_.emplace(session_.calendar, nullptr, ReadMarketNotes(session_, working_dir_));
  }
  worker_ = std::thread([this, report] {
    try {
      run_result_ = RunScreening(session_, request_, *relay_, report, report);
    } catch (...) {
      run_error_ = std::current_exception();
    }
    QMetaObject::invokeMethod(
        this, [this] { runFinished(); }, Qt::QueuedConnection);
  });
}

void MainWindow::cmdEndClick() {
  if (ended_) return;
  if (running_) {
    stopRun();
  } else {
    end(0);
  }
}

void MainWindow::closeEvent(QCloseEvent* event) {
  event->accept();
  cmdEndClick();
}

void MainWindow::statusWaiting() {
  if (!running_ || paint_timer_.isActive()) return;
  const qint64 since = last_take_.isValid() ? last_take_.nsecsElapsed() : frame_ns_;
  if (since >= frame_ns_) {
    applyStatusChanges();
  } else {
    paint_timer_.start(static_cast<int>((frame_ns_ - since + 999'999) / 1'000'000));
  }
}

void MainWindow::applyStatusChanges() {
  if (!relay_) return;
  // The texts are set together and painted once, on the next pass of the
  // event loop.
  for (const RunRelay::StatusChange& change : relay_->TakeStatusChanges()) {
    const int k = static_cast<int>(change.line);
    if (k < 0 || k >= static_cast<int>(txtBmenu.size())) continue;
    QLineEdit* line = txtBmenu[static_cast<std::size_t>(k)];
    line->setText(FromUtf8(change.text));
    line->setCursorPosition(0);  // show a long text from its start
  }
  last_take_.restart();
}

void MainWindow::showRunMessage(const QString& title, const QString& text) {
  if (!ended_) {
    applyStatusChanges();
    message_box_(this, QMessageBox::Critical, title, text);
  }
  relay_->AcknowledgeMessage();
}

void MainWindow::runFinished() {
  if (!running_) return;  // stopped: the end was handled by stopRun
  worker_.join();
  running_ = false;
  paint_timer_.stop();
  applyStatusChanges();
  if (run_error_) {
    endWithError(run_error_);
    return;
  }
  if (!run_result_ || run_result_->stopped) {
    end(0);
    return;
  }
  if (run_result_->universe_error) {
    // The builder's message box was shown; the earlier result stays.
    end(1);
    return;
  }
  const std::filesystem::path page = working_dir_ / ReportFileName(run_result_->search_date);
  RunFiles files;
  files.result = working_dir_ / kResultFileName;
  if (desktop_) {
    files.report = &*report_;
    files.report_path = page;
  }
  try {
    WriteRunFiles(files, *run_result_, request_.universe);
  } catch (...) {
    endWithError(std::current_exception());
    return;
  }
  // The final texts are shown before the window goes, however soon after the
  // last frame the run ended.
  repaint();
  if (desktop_) openReport(page);
  if (desktop_ && notify_) notifyOfRun();
  end(0);
}

void MainWindow::notifyOfRun() {
  std::optional<std::string> why;
  try {
    const EveningNews news = NewsOfRun(session_, request_, *run_result_, carried_last_bar_);
    why = SendDesktopNotification(news.title, news.body);
  } catch (const Error& e) {
    // The day's files are written: the news is lost, not the run.
    why = e.what();
  }
  if (why) std::cerr << "dovar7: warning: no desktop notification: " << *why << "\n";
}

void MainWindow::openReport(const std::filesystem::path& page) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(page, ec);
  const QString path = FromUtf8((ec ? page : absolute).string());
  QString why;
  if (report_opener_.isEmpty()) {
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
      why = QString::fromUtf8("ブラウザを開くプログラムが見つかりません。");
    }
  } else {
    why = RunReportOpener(report_opener_, path);
  }
  if (!why.isEmpty()) {
    showBox(QMessageBox::Warning, windowTitle(),
            QString::fromUtf8("レポートをブラウザで開けませんでした。\n") + path +
                QStringLiteral("\n") + why);
  }
}

QString MainWindow::RunReportOpener(const QString& program, const QString& path) {
  // What the opener writes to its standard error goes to a file, not a pipe:
  // a browser that outlives this program must not write into a closed pipe.
  QTemporaryFile said_file;
  const bool keeps_said = said_file.open();
  // Owned by nobody while it runs: an opener that is still running when the
  // program ends keeps running, as the browser it started must.
  auto* opener = new QProcess;
  opener->setProgram(program);
  opener->setArguments({path});
  opener->setStandardInputFile(QProcess::nullDevice());
  opener->setStandardOutputFile(QProcess::nullDevice());
  opener->setStandardErrorFile(keeps_said ? said_file.fileName() : QProcess::nullDevice());
  opener->start();
  if (!opener->waitForStarted()) {
    const QString why = opener->errorString();
    delete opener;
    return program + QStringLiteral(": ") + why;
  }
  // An opener that starts the browser in the foreground ends only with it;
  // one still running after a while has found a browser that works.
  constexpr int kOpenerWaitMs = 15000;
  if (!opener->waitForFinished(kOpenerWaitMs)) return {};
  const bool crashed = opener->exitStatus() == QProcess::CrashExit;
  const int status = opener->exitCode();
  delete opener;
  if (!crashed && status == 0) return {};
  QString why =
      program + (crashed ? QString::fromUtf8(" が異常終了しました。")
                         : QString::fromUtf8(" が終了コード %1 で終わりました。").arg(status));
  // The last lines the opener wrote say why; the browser's own are among them.
  const QByteArray said = keeps_said ? said_file.readAll().trimmed() : QByteArray();
  if (!said.isEmpty()) {
    for (const QByteArray& line : said.right(400).split('\n')) {
      why += QStringLiteral("\n") + FromUtf8(PrintableText(line.toStdString()));
    }
  }
  return why;
}

void MainWindow::stopRun() {
  // The worker stops at its next yield point, or at once when it waits for a
  // message box; nothing is written.
  if (relay_) relay_->RequestStop();
  if (worker_.joinable()) worker_.join();
  running_ = false;
  paint_timer_.stop();
  applyStatusChanges();
  end(0);
}

void MainWindow::endWithError(std::exception_ptr error) {
  QString title;
  QString text;
  try {
    std::rethrow_exception(std::move(error));
  } catch (const Error& e) {
    if (e.wording() == Wording::kPlain) {
      title = windowTitle();
      text = FromUtf8(PrintableText(e.what()));
    } else {
      // The number leads the text too, as the command line prints it: a
      // desktop that shows no title of a box still shows which error it is.
      title = QString::fromUtf8("エラー番号　") + FromUtf8(NumberText(e.number()));
      text = QString::fromUtf8("エラー番号 %1: ").arg(e.number()) + FromUtf8(e.description());
      if (!e.detail().empty()) text += QStringLiteral("\n") + FromUtf8(PrintableText(e.detail()));
      if (!e.path().empty()) {
        text += QStringLiteral("\n") + FromUtf8(PrintableText(e.path().string()));
      }
    }
  } catch (const std::bad_alloc& e) {
    title = windowTitle();
    text = FromUtf8(e.what());
  } catch (...) {
    // Nothing may pass through Qt's event loop, whatever it is.
    title = windowTitle();
    text = QString::fromUtf8("予期しないエラーが発生しました。");
  }
  message_box_(this, QMessageBox::Critical, title, text);
  end(1);
}

void MainWindow::end(int exit_code) {
  ended_ = true;
  paint_timer_.stop();
  emit finished(exit_code);
}

}  // namespace dovar7
