// How the lists look: the zoom (Ctrl+plus, Ctrl+minus, Ctrl+0, Ctrl and
// the wheel) and "Monospace Font", for every tab, kept in the settings.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <cstdlib>

#include "app/list/logview.h"
#include "app/mainwindow/mainform.h"
#include "app/services/looksettings.h"
#include "support/windowsuite.h"

class TestLook : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    SetUpWindowSuite();
    QVERIFY(dir_.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.filePath("settings"));
  }

  void cleanup() { QSettings(QStringLiteral("QUILLON"), QStringLiteral("Marvetta")).clear(); }

  void theListsHaveTheWindowsFontUntilZoomed() {
    TAppForm form;
    QCOMPARE(form.ListView1->font(), form.font());
    QCOMPARE(QFontInfo(form.ListView1->font()).pixelSize(), 11);
  }

  void zoomKeysMakeTheRowsLargerSmallerAndBackForEveryTab() {
    TAppForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.DosyaAc(Write("zoom-a.log", "a\nb\n"));
    const int height = form.ListView1->rowHeight();
    QTest::keyClick(&form, Qt::Key_Equal, Qt::ControlModifier);
    QTest::keyClick(&form, Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(QFontInfo(form.ListView1->font()).pixelSize(), 13);
    QVERIFY(form.ListView1->rowHeight() > height);
    // A tab opened now has the same font; so do the tabs there were.
    form.OpenInNewTab(Write("zoom-b.log", "c\n"));
    QCOMPARE(QFontInfo(form.ListView1->font()).pixelSize(), 13);
    QTest::keyClick(&form, Qt::Key_Minus, Qt::ControlModifier);
    for (LogSession* session : form.Sessions())
      QCOMPARE(QFontInfo(session->list()->font()).pixelSize(), 12);
    QTest::keyClick(&form, Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(form.ListView1->font(), form.font());
    QCOMPARE(form.ListView1->rowHeight(), height);
  }

  void ctrlAndTheWheelZoomWithoutScrolling() {
    TAppForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QByteArray many;
    for (int i = 0; i < 500; ++i) many += "row\n";
    form.DosyaAc(Write("wheel.log", many));
    LogView* list = form.ListView1;
    const QPointF at = list->viewport()->rect().center();
    QWheelEvent up(at, list->viewport()->mapToGlobal(at), {}, QPoint(0, 120), Qt::NoButton,
                   Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(list->viewport(), &up);
    QCOMPARE(QFontInfo(list->font()).pixelSize(), 12);
    QCOMPARE(list->topRow(), 0);
    // Half a notch and another half make one.
    QWheelEvent half(at, list->viewport()->mapToGlobal(at), {}, QPoint(0, -60), Qt::NoButton,
                     Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(list->viewport(), &half);
    QCOMPARE(QFontInfo(list->font()).pixelSize(), 12);
    QApplication::sendEvent(list->viewport(), &half);
    QCOMPARE(QFontInfo(list->font()).pixelSize(), 11);
  }

  void theZoomAndTheMonospaceFontAreKept() {
    {
      TAppForm form;
      form.ZoomIn1->trigger();
      form.MonospaceFont1->trigger();
      QVERIFY(Monospaced(form.ListView1->font()));
    }
    TAppForm form;
    QVERIFY(form.MonospaceFont1->isChecked());
    QVERIFY(Monospaced(form.ListView1->font()));
    QCOMPARE(QFontInfo(form.ListView1->font()).pixelSize(), 12);
    form.MonospaceFont1->trigger();
    QCOMPARE(Monospaced(form.ListView1->font()), Monospaced(form.font()));
  }

  void theZoomStopsAtItsEnds() {
    TAppForm form;
    for (int i = 0; i < 40; ++i) form.ZoomOut1->trigger();
    QCOMPARE(QFontInfo(form.ListView1->font()).pixelSize(), 11 + ListFontChoice::kSmallest);
    for (int i = 0; i < 80; ++i) form.ZoomIn1->trigger();
    QCOMPARE(QFontInfo(form.ListView1->font()).pixelSize(), 11 + ListFontChoice::kLargest);
  }

  // Levels are coloured in light and dark palettes alike: ERROR (and
  // FATAL) rows a red tone, WARN an amber one, DEBUG a grey text, INFO
  // plain; and not at all once switched off.
  void rowsAreColouredByTheirLevel_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light palette") << false;
    QTest::newRow("dark palette") << true;
  }

  void rowsAreColouredByTheirLevel() {
    QFETCH(bool, dark);
    QPalette palette;
    if (dark) {
      palette.setColor(QPalette::Base, QColor(30, 30, 30));
      palette.setColor(QPalette::Text, QColor(220, 220, 220));
    } else {
      palette.setColor(QPalette::Base, Qt::white);
      palette.setColor(QPalette::Text, Qt::black);
    }
    TAppForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.ListView1->setPalette(palette);
    form.DosyaAc(Write("levels.log",
                       "2026-12-01 ERROR disk full\n2026-12-01 [warn] disk low\n"
                       "2026-12-01 DEBUG disk checked\n2026-12-01 INFO disk fine\n"
                       "level=fatal disk gone\n"));
    const QColor base = palette.color(QPalette::Base);
    auto rowColour = [&](const QImage& image, int row) {
      // The pixel at the row's right end, past its text.
      return image.pixelColor(image.width() - 4,
                              row * form.ListView1->rowHeight() + form.ListView1->rowHeight() / 2);
    };
    const QImage image = form.ListView1->viewport()->grab().toImage();
    const QColor error = rowColour(image, 0), warn = rowColour(image, 1);
    const QColor info = rowColour(image, 3), fatal = rowColour(image, 4);
    QVERIFY2(error.red() > error.green() + 25 && error.red() > error.blue() + 25,
             qPrintable(error.name()));
    QCOMPARE(fatal, error);
    QVERIFY2(warn.red() > warn.blue() + 25 && warn.green() > warn.blue() + 10,
             qPrintable(warn.name()));
    QCOMPARE(info, base);
    // Readable: the tone stays near the palette's base.
    QVERIFY(std::abs(error.lightness() - base.lightness()) < 110);
    // The DEBUG row's text is greyer than the INFO row's.
    auto inkOf = [&](int row) {
      int darkest = dark ? 0 : 255;
      for (int y = row * form.ListView1->rowHeight(); y < (row + 1) * form.ListView1->rowHeight();
           ++y)
        for (int x = 0; x < image.width() / 2; ++x) {
          const int l = image.pixelColor(x, y).lightness();
          darkest = dark ? std::max(darkest, l) : std::min(darkest, l);
        }
      return darkest;
    };
    QVERIFY2(std::abs(inkOf(2) - base.lightness()) < std::abs(inkOf(3) - base.lightness()),
             qPrintable(QStringLiteral("%1 %2").arg(inkOf(2)).arg(inkOf(3))));
    // Switched off, every row is plain.
    QVERIFY(form.ColourLevels1->isChecked());
    form.ColourLevels1->trigger();
    const QImage plain = form.ListView1->viewport()->grab().toImage();
    for (int row = 0; row < 5; ++row) QCOMPARE(rowColour(plain, row), base);
    form.ColourLevels1->trigger();
  }

  // The rule set whose file-name patterns fit the log colours its rows:
  // a whole-row rule its row, a match rule its match only.
  void theRuleSetThatFitsTheLogColoursItsRows() {
    marvetta::RuleSet plain{std::string(marvetta::kDefaultRuleSetName), {}, {}};
    marvetta::RuleSet web{"web", {"*nginx*"}, {}};
    web.rules.push_back({u"timeout", false, false, std::nullopt, marvetta::Rgb{0, 200, 255}, true});
    web.rules.push_back({u"GET", false, true, std::nullopt, marvetta::Rgb{255, 0, 255}, false});
    WriteRuleSets({plain, web});
    TAppForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.DosyaAc(Write("nginx-access.log", "GET /a 200\nupstream timeout\nPOST /b 200\n"));
    const QImage image = form.ListView1->viewport()->grab().toImage();
    const int height = form.ListView1->rowHeight();
    auto at = [&](int x, int row) { return image.pixelColor(x, row * height + height / 2); };
    QCOMPARE(at(image.width() - 4, 1), QColor(0, 200, 255));  // the whole row
    int magenta = 0;
    for (int x = 0; x < image.width(); ++x) magenta += at(x, 0) == QColor(255, 0, 255) ? 1 : 0;
    QVERIFY(magenta > 5);                                      // the match
    QVERIFY(at(image.width() - 4, 0) != QColor(255, 0, 255));  // and only it
    QCOMPARE(at(image.width() - 4, 2), form.ListView1->palette().color(QPalette::Base));
    // Another log gets the default set: plain.
    form.OpenInNewTab(Write("app.log", "GET /a 200\n"));
    const QImage other = form.ListView1->viewport()->grab().toImage();
    for (int x = 0; x < other.width(); ++x)
      QVERIFY(other.pixelColor(x, height / 2) != QColor(255, 0, 255));
    WriteRuleSets({});
  }

 private:
  // Every character as wide as the next: what a user sees of a
  // fixed-width font (some, Noto Sans Mono among them, do not say so).
  static bool Monospaced(const QFont& font) {
    const QFontMetrics metrics(font);
    return metrics.horizontalAdvance(QStringLiteral("iiiiiiii")) ==
           metrics.horizontalAdvance(QStringLiteral("MMMMMMMM"));
  }

  QString Write(const QString& name, const QByteArray& bytes) {
    return WriteLog(dir_, name, bytes);
  }

  QTemporaryDir dir_;
};

QTEST_MAIN(TestLook)
#include "tst_look.moc"
