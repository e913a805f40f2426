// The overview strip: ticks of levels, matches and marks at the pixel rows
// their lines stand for, in tones that read in light and dark palettes, a
// box over the lines shown, and a click or drag that asks for a line.
#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <memory>

#include "app/list/overviewstrip.h"

using marvetta::LineBins;
using marvetta::LineMarks;
using Tone = OverviewStrip::Tone;

namespace {

// Chosen to divide evenly: 1000 lines give 5 a pixel row, 20000 give 100, and 50 lines get 4 rows
// each. The expected rows in the tests rest on it.
constexpr int kHeight = 200;

// Fixed colours keep the tests independent of the desktop's theme. Any name other than "light"
// gives the dark palette.
QPalette PaletteNamed(const QString& name) {
  QPalette palette;
  if (name == u"light") {
    palette.setColor(QPalette::Window, QColor(239, 239, 239));
    palette.setColor(QPalette::Highlight, QColor(48, 140, 198));
  } else {
    palette.setColor(QPalette::Window, QColor(45, 45, 45));
    palette.setColor(QPalette::Highlight, QColor(42, 130, 218));
  }
  return palette;
}

// The straight-line distance in RGB, from 0 for equal colours to about 441 between black and
// white. The limits in the tests are in this unit.
double Distance(const QColor& a, const QColor& b) {
  const double red = a.red() - b.red(), green = a.green() - b.green(), blue = a.blue() - b.blue();
  return std::sqrt(red * red + green * green + blue * blue);
}

// How far `pixel` lies from the nearest blend of `background` and `tone`
// (a tick drawn at some strength over the background).
double OffBlend(const QColor& pixel, const QColor& background, const QColor& tone) {
  // Both arrays are differences from the background, so the blends of the two colours lie on a
  // line from 0 to to_tone.
  const double to_tone[] = {double(tone.red() - background.red()),
                            double(tone.green() - background.green()),
                            double(tone.blue() - background.blue())};
  const double to_pixel[] = {double(pixel.red() - background.red()),
                             double(pixel.green() - background.green()),
                             double(pixel.blue() - background.blue())};
  double along = 0, length = 0;
  for (int i = 0; i < 3; ++i) along += to_tone[i] * to_pixel[i], length += to_tone[i] * to_tone[i];
  // Projects the pixel onto that line and holds the result between background and full tone. From
  // black to the tone (200, 0, 0), the pixel (100, 0, 10) gives 20000 / 40000 = 0.5, and it lies
  // 10 off. The tone must differ from the background, or length is 0.
  const double strength = std::clamp(along / length, 0.0, 1.0);
  double off = 0;
  for (int i = 0; i < 3; ++i) off += std::pow(to_pixel[i] - strength * to_tone[i], 2);
  return std::sqrt(off);
}

// The strip's three columns, left to right, and what each may show.
struct Column {
  const char* name;
  std::vector<Tone> tones;
};
// The order is that of the columns on the strip, since the place in this array is also the index
// MiddleOf() takes. Errors and warnings share the first column, so there the tone has to be told
// from the pixel.
const Column kColumns[] = {
    {"level", {Tone::kError, Tone::kWarning}}, {"match", {Tone::kMatch}}, {"mark", {Tone::kMark}}};

const Tone kTones[] = {Tone::kError, Tone::kWarning, Tone::kMatch, Tone::kMark};

// Gives the names used in the expected ticks and in failure messages. The switch has no default,
// so compilers that check enums can warn when a tone is added; the last return serves a value that
// is none of them.
const char* NameOf(Tone tone) {
  switch (tone) {
    case Tone::kError:
      return "error";
    case Tone::kWarning:
      return "warning";
    case Tone::kMatch:
      return "match";
    case Tone::kMark:
      return "mark";
  }
  return "";
}

// The middle of column `index` of a strip `width` pixels wide.
int MiddleOf(int index, int width) { return index * width / 3 + width / 6; }

// What each pixel row of the picture shows that is not the background, as
// "column row tone", the tone being the column's whose blends with the
// background come nearest to the pixel.
QStringList TicksIn(const QImage& image, const QPalette& palette) {
  QStringList ticks;
  const QColor background = OverviewStrip::backgroundOf(palette);
  for (int y = 0; y < image.height(); ++y)
    for (int index = 0; index < 3; ++index) {
      const QColor pixel = image.pixelColor(MiddleOf(index, image.width()), y);
      // So close to the background counts as no tick, which leaves room for rounding in the
      // drawing.
      if (Distance(pixel, background) < 3) continue;
      const Tone* nearest = nullptr;
      double best = 0;
      // The loop variable is a reference into the table, so the pointer kept in nearest is still
      // good after the loop; with a copy it would not be.
      for (const Tone& tone : kColumns[index].tones) {
        const double off = OffBlend(pixel, background, OverviewStrip::colourOf(tone, palette));
        if (!nearest || off < best) best = off, nearest = &tone;
      }
      // A pixel 6 or more away from all blends of its column's tones is left out of the list, as
      // no tone can be named for it.
      if (best < 6)
        ticks << QStringLiteral("%1 %2 %3").arg(kColumns[index].name).arg(y).arg(NameOf(*nearest));
    }
  return ticks;
}

// A log's counts, as the owner of a strip holds them.
struct Counts {
  // The three bins are sized for the same number of lines, which must be the count the strip is
  // given, or lines and pixel rows would not match. The marks start empty.
  explicit Counts(qint64 lines) : errors(lines), warnings(lines), matches(lines) {}
  // Hands out pointers to the members, not copies, so this object must outlive the paints that
  // read it. Marks come before matches here, unlike in the members below.
  OverviewStrip::Sources Sources() const { return {&errors, &warnings, &marks, &matches}; }

  LineBins errors;
  LineBins warnings;
  LineBins matches;
  LineMarks marks;
};

// The parts of a widget painted since it was watched.
class PaintWatcher : public QObject {
 public:
  // Sees the widget's events from here on, so paints still waiting must be flushed before one is
  // made. Qt drops the filter when the watcher is destroyed.
  explicit PaintWatcher(QWidget* widget) { widget->installEventFilter(this); }
  QRegion painted;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // Adds up the regions, as a change may be painted in one event or in several.
    if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
    // Lets the event go on to the widget, which still paints itself.
    return false;
  }
};

}  // namespace

// Each test gets a new strip of the fixed size, gives it a palette, counts and a line number, and
// grabs its picture, which paints it at once. TicksIn() turns the picture back into text by
// sampling the middle of each column, so expected ticks can be written as pixel rows and tones.
// The box is checked by pixels and painted regions, and clicks and drags by the lines the strip's
// signal asks for.
class TestOverviewStrip : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

  void init() {
    strip_ = std::make_unique<OverviewStrip>();
    strip_->resize(OverviewStrip::kWidth, kHeight);
    strip_->show();
    QVERIFY(QTest::qWaitForWindowExposed(strip_.get()));
  }

  void cleanup() { strip_.reset(); }

  // Qt Test pairs this with the test of the same name by the _data ending and runs that once for
  // each row added here.
  void ticksSitWhereTheirLinesAre_data() {
    QTest::addColumn<QString>("palette");
    QTest::addColumn<qint64>("lines");
    QTest::addColumn<QStringList>("ticks");
    // 1000 lines over 200 rows: line L is on row L / 5. Line 900's error
    // and line 901's warning share row 180, drawn as the error.
    const QStringList longer{"match 50 match", "level 20 error", "level 100 warning",
                             "mark 120 mark",  "mark 121 mark",  "level 180 error",
                             "match 199 match"};
    // 50 lines over 200 rows: line L is on rows 4L to 4L + 3.
    const QStringList shorter{
        "match 0 match",     "match 1 match",     "match 2 match",     "match 3 match",
        "level 40 error",    "level 41 error",    "level 42 error",    "level 43 error",
        "level 120 warning", "level 121 warning", "level 122 warning", "level 123 warning",
        "mark 196 mark",     "mark 197 mark",     "mark 198 mark",     "mark 199 mark"};
    // Both palettes expect the same ticks: the colours differ, but TicksIn() names the tones by
    // the palette in use.
    for (const QString palette : {"light", "dark"}) {
      QTest::addRow("a log longer than the strip, %s", qPrintable(palette))
          << palette << qint64{1000} << longer;
      QTest::addRow("a log shorter than the strip, %s", qPrintable(palette))
          << palette << qint64{50} << shorter;
    }
  }

  void ticksSitWhereTheirLinesAre() {
    QFETCH(QString, palette);
    QFETCH(qint64, lines);
    QFETCH(QStringList, ticks);
    Counts counts(lines);
    if (lines == 1000) {
      counts.errors.Add(100);
      counts.errors.Add(900);
      counts.warnings.Add(500);
      counts.warnings.Add(901);
      counts.matches.Add(250);
      counts.matches.Add(999);
      counts.marks.Mark(600, 609);
    } else {
      counts.errors.Add(10);
      counts.warnings.Add(30);
      counts.matches.Add(0);
      counts.marks.Mark(49, 49);
    }
    strip_->setPalette(PaletteNamed(palette));
    strip_->setSources(counts.Sources());
    strip_->setLineCount(lines);
    // The strip's own palette is passed on, so the colours looked for are worked out from the same
    // palette as those drawn.
    QStringList found = TicksIn(strip_->grab().toImage(), strip_->palette());
    // The picture is read from top to bottom while the table is written by hand, so both are
    // sorted as text before they are compared.
    found.sort();
    ticks.sort();
    QCOMPARE(found, ticks);
  }

  // A pixel row whose every line is an error is drawn in the error tone
  // itself; one error among a row's hundred lines still shows, fainter.
  void aTickIsStrongerTheMoreOfItsRowsLinesItCounts() {
    Counts counts(20000);  // 100 lines a row
    counts.errors.Add(1000);
    for (int line = 2000; line < 2100; ++line) counts.errors.Add(line);
    strip_->setPalette(PaletteNamed("light"));
    strip_->setSources(counts.Sources());
    strip_->setLineCount(20000);
    const QImage image = strip_->grab().toImage();
    const QColor error = OverviewStrip::colourOf(Tone::kError, strip_->palette());
    const QColor faint = image.pixelColor(MiddleOf(0, image.width()), 10);
    const QColor full = image.pixelColor(MiddleOf(0, image.width()), 20);
    // The full row must be the tone itself but for rounding; the faint one must be clearly weaker,
    // yet far enough from the background for TicksIn() to find it.
    QVERIFY(Distance(full, error) <= 2);
    QVERIFY(Distance(faint, error) > 20);
    QCOMPARE(TicksIn(image, strip_->palette()), (QStringList{"level 10 error", "level 20 error"}));
  }

  void eachToneStandsApartFromTheBackgroundAndTheOthers_data() { AddPalettes(); }

  void eachToneStandsApartFromTheBackgroundAndTheOthers() {
    QFETCH(QString, palette);
    const QPalette colours = PaletteNamed(palette);
    const QColor background = OverviewStrip::backgroundOf(colours);
    for (const Tone tone : kTones) {
      const QColor colour = OverviewStrip::colourOf(tone, colours);
      // The background needs the wider gap, as a tick is often drawn faint over it; two tones need
      // just 60 between them.
      QVERIFY2(Distance(colour, background) >= 150, NameOf(tone));
      for (const Tone other : kTones)
        if (other != tone)
          QVERIFY2(Distance(colour, OverviewStrip::colourOf(other, colours)) >= 60, NameOf(tone));
    }
  }

  void aDarkPaletteGetsLighterTones() {
    for (const Tone tone : kTones)
      QVERIFY2(OverviewStrip::colourOf(tone, PaletteNamed("dark")).lightness() >
                   OverviewStrip::colourOf(tone, PaletteNamed("light")).lightness(),
               NameOf(tone));
  }

  // The owner calls update() as work beside the window fills the bins.
  void countsAddedAfterAPaintShowOnTheNext() {
    Counts counts(1000);
    strip_->setSources(counts.Sources());
    strip_->setLineCount(1000);
    // A first paint with empty bins, so that anything the strip kept from it would show as missing
    // ticks later.
    QCOMPARE(TicksIn(strip_->grab().toImage(), strip_->palette()), QStringList());
    counts.matches.Add(500);
    counts.warnings.Add(5);
    strip_->update();
    QCOMPARE(TicksIn(strip_->grab().toImage(), strip_->palette()),
             (QStringList{"level 1 warning", "match 100 match"}));
  }

  void theLinesShownLieUnderABox_data() {
    QTest::addColumn<qint64>("lines");
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("last");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("bottom");
    QTest::newRow("a page of lines") << qint64{1000} << qint64{500} << qint64{599} << 100 << 119;
    // At 5000 lines a row these sixty lines lie within row 100 alone, so the box is stretched to 4
    // rows, 100 to 103.
    QTest::newRow("a few lines of many get a box that shows")
        << qint64{1000000} << qint64{500000} << qint64{500059} << 100 << 103;
    // These lines are on row 199. Four rows from there would run past the end, so the box moves up
    // to 196 to 199.
    QTest::newRow("at the end, a thin box stays inside the strip")
        << qint64{1000000} << qint64{999990} << qint64{999999} << 196 << 199;
  }

  void theLinesShownLieUnderABox() {
    QFETCH(qint64, lines);
    QFETCH(qint64, first);
    QFETCH(qint64, last);
    QFETCH(int, top);
    QFETCH(int, bottom);
    strip_->setPalette(PaletteNamed("light"));
    strip_->setLineCount(lines);
    strip_->setVisibleLines(first, last);
    const QImage image = strip_->grab().toImage();
    const QColor background = OverviewStrip::backgroundOf(strip_->palette());
    for (int y = 0; y < kHeight; ++y) {
      // No sources are set, so nothing but the box can change a pixel of the middle column.
      const bool boxed = image.pixelColor(MiddleOf(1, image.width()), y) != background;
      QVERIFY2(boxed == (y >= top && y <= bottom), qPrintable(QString::number(y)));
    }
  }

  // Scrolling the list moves the box: only the rows it leaves and enters
  // are painted again.
  void movingTheBoxPaintsOnlyTheRowsItLeavesAndEnters() {
    strip_->setLineCount(1000);
    strip_->setVisibleLines(500, 599);
    // Flushes the paints of the first box, so that the watcher sees those of the move alone.
    QApplication::processEvents();
    PaintWatcher watcher(strip_.get());
    strip_->setVisibleLines(0, 99);
    QTRY_VERIFY(!watcher.painted.isEmpty());
    const int width = OverviewStrip::kWidth;
    // The old box covered rows 100 to 119 and the new one covers 0 to 19. The 80 rows between them
    // must not be painted again.
    QCOMPARE(watcher.painted, QRegion(0, 0, width, 20) + QRegion(0, 100, width, 20));
  }

  void anEmptyLogDrawsOnlyTheBackground_data() { AddPalettes(); }

  void anEmptyLogDrawsOnlyTheBackground() {
    QFETCH(QString, palette);
    Counts counts(1000);
    counts.errors.Add(3);
    counts.matches.Add(7);
    counts.marks.Mark(0, 10);
    strip_->setPalette(PaletteNamed(palette));
    strip_->setSources(counts.Sources());
    strip_->setLineCount(1000);
    strip_->setVisibleLines(0, 99);
    // The counts and the shown lines stay set and just the line count drops to 0, which alone must
    // hide the ticks and the box.
    strip_->setLineCount(0);
    const QImage image = strip_->grab().toImage();
    const QColor background = OverviewStrip::backgroundOf(strip_->palette());
    // Looks at all pixels, not just the middles of the columns, so a stray edge would be found as
    // well.
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        QVERIFY2(image.pixelColor(x, y) == background,
                 qPrintable(QStringLiteral("%1, %2").arg(x).arg(y)));
  }

  void aClickAsksForTheLineOfItsRow_data() {
    QTest::addColumn<qint64>("lines");
    QTest::addColumn<int>("y");
    QTest::newRow("the top") << qint64{1000} << 0;
    QTest::newRow("the middle of many lines") << qint64{14000000} << 100;
    // Row 199 of 200 gives 199 * 1000 / 200 = 995, the first of the five lines of that row and not
    // the last line, 999.
    QTest::newRow("the bottom row") << qint64{1000} << kHeight - 1;
    QTest::newRow("a row of a short log") << qint64{50} << 123;
  }

  void aClickAsksForTheLineOfItsRow() {
    QFETCH(qint64, lines);
    QFETCH(int, y);
    strip_->setLineCount(lines);
    QSignalSpy asked(strip_.get(), &OverviewStrip::lineRequested);
    QTest::mouseClick(strip_.get(), Qt::LeftButton, {}, QPoint(5, y));
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.at(0).at(0).toLongLong(), marvetta::OverviewLineAt(y, lines, kHeight));
    // The plain formula is checked beside the shared function, so a mistake in that function
    // cannot hide behind the strip's use of it.
    QCOMPARE(asked.at(0).at(0).toLongLong(), y * lines / kHeight);
  }

  // A drag asks for each new line it passes over, past the ends too.
  void aDragAsksForTheLinesItPasses() {
    strip_->setLineCount(1000);
    QSignalSpy asked(strip_.get(), &OverviewStrip::lineRequested);
    QTest::mousePress(strip_.get(), Qt::LeftButton, {}, QPoint(5, 10));
    // Row 10 again and the second 11 give a line already asked for, so they add nothing. Rows 11
    // and 50 give 55 and 250, and 500, below the strip, is held to the last row and gives 995.
    for (const int y : {10, 11, 11, 50, 500}) Move(QPoint(5, y), Qt::LeftButton);
    QTest::mouseRelease(strip_.get(), Qt::LeftButton, {}, QPoint(5, 500));
    Move(QPoint(5, 20), Qt::NoButton);
    QList<qint64> lines;
    for (const QList<QVariant>& signal : asked) lines << signal.at(0).toLongLong();
    QCOMPARE(lines, (QList<qint64>{50, 55, 250, 995}));
  }

  void aClickOnAnEmptyLogAsksForNothing() {
    // The strip is as init() made it, with no line count given, so there is no line a click could
    // ask for.
    QSignalSpy asked(strip_.get(), &OverviewStrip::lineRequested);
    QTest::mouseClick(strip_.get(), Qt::LeftButton, {}, QPoint(5, 50));
    QCOMPARE(asked.size(), 0);
  }

 private:
  // Fills the table for the tests that just need both palettes. It is not a slot, so Qt Test does
  // not run it as a test.
  static void AddPalettes() {
    QTest::addColumn<QString>("palette");
    QTest::newRow("light") << "light";
    QTest::newRow("dark") << "dark";
  }

  // A move has no button of its own, so the first button argument is NoButton and `buttons` says
  // which are held down. The event goes straight to the strip, so a point outside it gets there
  // too.
  void Move(QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent move(QEvent::MouseMove, at, strip_->mapToGlobal(at), Qt::NoButton, buttons,
                     Qt::NoModifier);
    QApplication::sendEvent(strip_.get(), &move);
  }

  // Made anew by init() and destroyed by cleanup(), so lines, palette and box do not carry over
  // between tests.
  std::unique_ptr<OverviewStrip> strip_;
};

QTEST_MAIN(TestOverviewStrip)
#include "tst_overviewstrip.moc"
