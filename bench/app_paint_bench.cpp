// app_paint_bench FILE TEXT [RUNS] [--regex]: opens FILE in the main
// window, off screen, with the list 60 rows high, and times one paint of
// the list: first the file's rows with the line numbers off and nothing
// marked (the plain list), then the rows found for TEXT with their line
// numbers and TEXT marked in them. Prints the median milliseconds of each
// and their ratio. With --regex TEXT is a regular expression (the
// "Regular Expression" box), and a few rows found are enough. Then the
// file's rows again as a log of many colours looks: its levels coloured,
// 20 highlight rules (texts and regular expressions, of the match and of
// the whole row) and TEXT marked (the goal: under 2 ms). Then the
// overview strip beside a list that tall, for the file's lines with
// counts in every bin and a mark every 1000 lines: a paint of the whole
// strip (what a count or search filling it costs) and a move of its box
// (what a scroll costs it), each against the plain rows' paint.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string_view>
#include <vector>

#include "app/list/overviewstrip.h"
#include "app/mainwindow/mainform.h"
#include "app/session/logsession.h"
#include "core/look/highlightrules.h"

namespace {

constexpr int kRows = 60;

// The median milliseconds of `runs` paints of the whole list, each of the
// rows a page further on, so no row's measure is reused.
double MedianPaint(TAppForm& form, int runs) {
  std::vector<double> times;
  LogView* list = form.ListView1;
  for (int i = 0; i < runs; ++i) {
    list->scrollToRow(std::min<qint64>(list->rowCount() - 1, qint64{i} * kRows * 2));
    list->scrollToRow(std::min<qint64>(list->rowCount() - 1, qint64{i} * kRows * 2 + kRows - 1));
    QApplication::processEvents();
    list->viewport()->update();  // the rows are read into the cache first, as when scrolling
    QApplication::processEvents();
    const auto start = std::chrono::steady_clock::now();
    list->repaint();
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Twenty rules of the kinds a user writes for an application's log: words
// and regular expressions, case-sensitive or not, colouring what they
// match or the whole row, in text and background colours.
std::vector<marvetta::HighlightRule> ManyRules() {
  struct Made {
    const char16_t* text;
    bool regex;
    bool whole_row;
  };
  const Made made[] = {
      {u"timeout", false, false},        {u"pool", false, false},
      {u"commit", false, false},         {u"rollback", false, true},
      {u"cache", false, false},          {u"Session", false, false},
      {u"worker-1", false, false},       {u"GET", false, false},
      {u"exhausted", false, true},       {u"retry", false, false},
      {u"\\d+ms", true, false},           {u"user=\\w+", true, false},
      {u"status=[45]\\d\\d", true, true}, {u"[0-9a-f]{16}", true, false},
      {u"c\\.q\\.\\w+\\.db", true, false}, {u"Step\\d+", true, false},
      {u"active=\\d+", true, false},      {u"connection", true, false},
      {u"\\[worker-0\\d\\]", true, false}, {u"\\bmiss\\b", true, true},
  };
  std::vector<marvetta::HighlightRule> rules;
  for (std::size_t i = 0; i < std::size(made); ++i) {
    marvetta::HighlightRule rule;
    rule.text = made[i].text;
    rule.regex = made[i].regex;
    rule.case_sensitive = i % 3 == 0;
    rule.whole_row = made[i].whole_row;
    const auto tone = static_cast<std::uint8_t>(40 + 10 * i);
    if (i % 2 == 0) rule.foreground = marvetta::Rgb{tone, 0, 200};
    if (i % 2 == 1 || rule.whole_row) rule.background = marvetta::Rgb{250, tone, 120};
    rules.push_back(std::move(rule));
  }
  return rules;
}

// The median milliseconds of `runs` times `paint` and the paint it asks for.
template <typename Paint>
double MedianOf(int runs, Paint paint) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    paint(i);
    QApplication::processEvents();
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Times the overview strip for `lines` lines, `height` pixels high.
void MeasureStrip(qint64 lines, int height, int runs, double plain) {
  marvetta::LineBins errors(lines), warnings(lines), matches(lines);
  for (qint64 line = 0; line < lines; line += errors.lines_per_bin()) {
    errors.Add(line);
    warnings.Add(line);
    matches.Add(line);
  }
  std::vector<marvetta::LineMarks::Range> marked;
  for (qint64 line = 0; line < lines; line += 1000) marked.emplace_back(line, line);
  const marvetta::LineMarks marks = *marvetta::LineMarks::FromRanges(marked);
  OverviewStrip strip;
  strip.setSources({&errors, &warnings, &marks, &matches});
  strip.setLineCount(lines);
  strip.resize(OverviewStrip::kWidth, height);
  strip.show();
  QApplication::processEvents();
  const double whole = MedianOf(runs, [&](int) { strip.update(); });
  const double box = MedianOf(runs, [&](int i) {
    const qint64 first = qint64{i} * lines / runs;
    strip.setVisibleLines(first, first + kRows - 1);
  });
  std::printf("overview strip, whole: %.3f ms, ratio to plain rows: %.2f\n", whole, whole / plain);
  std::printf("overview strip, box moved: %.3f ms, ratio to plain rows: %.2f\n", box, box / plain);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: app_paint_bench FILE TEXT [RUNS] [--regex]\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("MARVETTA_PUBLISHER_HOST", "127.0.0.1:9");  // no update check while we measure
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  const bool regex = std::string_view(argv[argc - 1]) == "--regex";
  const int runs = argc > (regex ? 4 : 3) ? std::max(1, std::atoi(argv[3])) : 51;

  TAppForm form;
  form.show();
  form.DosyaAc(QString::fromLocal8Bit(argv[1]));
  while (form.Session()->runningLoad()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  // Grow the window until the list shows the rows wanted.
  LogView* list = form.ListView1;
  form.resize(form.width(), form.height() + kRows * list->rowHeight() - list->viewport()->height());
  QApplication::processEvents();
  if (list->visibleRowCapacity() != kRows) {
    std::fprintf(stderr, "the list shows %d rows, not %d\n", list->visibleRowCapacity(), kRows);
    return 1;
  }

  if (form.LineNumbers1->isChecked()) form.LineNumbers1->trigger();
  const double plain = MedianPaint(form, runs);
  const qint64 file_lines = list->rowCount();
  form.LineNumbers1->trigger();
  form.Edit1->setText(QString::fromLocal8Bit(argv[2]));
  form.RegexBox->setChecked(regex);
  form.BitBtn2->click();
  while (form.Session()->runningSearch())
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  if (list->rowCount() < (regex ? 1 : kRows)) {
    std::fprintf(stderr, "fewer than %d lines hold the text\n", regex ? 1 : kRows);
    return 1;
  }
  const double marked = MedianPaint(form, runs);
  std::printf("plain rows: %.3f ms\nwith line numbers and marks: %.3f ms\nratio: %.2f\n", plain,
              marked, marked / plain);
  form.Session()->looks().setColourLevels(true);
  form.Session()->looks().setRules(marvetta::RowHighlighter(ManyRules()));
  form.WholeFile1->trigger();
  QApplication::processEvents();
  // The rules must colour the rows measured, or nothing is measured.
  int coloured = 0;
  for (qint64 row = 0; row < kRows; ++row) {
    const LogView::RowLook look = form.Session()->looks().LookOf(
        form.Session()->RowText(row), list->palette(), marvetta::Deadline());
    coloured += look.spans.empty() ? 0 : 1;
  }
  if (coloured < kRows / 2) {
    std::fprintf(stderr, "the rules colour only %d of the first %d rows\n", coloured, kRows);
    return 1;
  }
  const double ruled = MedianPaint(form, runs);
  std::printf(
      "with level colours, 20 highlight rules and marks: %.3f ms (goal: under 2 ms), ratio to "
      "plain rows: %.2f\n",
      ruled, ruled / plain);
  MeasureStrip(file_lines, list->viewport()->height(), runs, plain);
  return 0;
}
