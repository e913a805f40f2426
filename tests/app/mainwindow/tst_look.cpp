// How the lists look: the zoom (Ctrl+plus, Ctrl+minus, Ctrl+0, Ctrl and
// the wheel) and "Monospace Font", for every tab, kept in the settings.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include "app/list/logview.h"
#include "app/mainwindow/mainform.h"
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
      QVERIFY(QFontInfo(form.ListView1->font()).fixedPitch());
    }
    TAppForm form;
    QVERIFY(form.MonospaceFont1->isChecked());
    QVERIFY(QFontInfo(form.ListView1->font()).fixedPitch());
    QCOMPARE(QFontInfo(form.ListView1->font()).pixelSize(), 12);
    form.MonospaceFont1->trigger();
    QVERIFY(!QFontInfo(form.ListView1->font()).fixedPitch() || QFontInfo(form.font()).fixedPitch());
  }

  void theZoomStopsAtItsEnds() {
    TAppForm form;
    for (int i = 0; i < 40; ++i) form.ZoomOut1->trigger();
    QCOMPARE(QFontInfo(form.ListView1->font()).pixelSize(), 11 + ListFontChoice::kSmallest);
    for (int i = 0; i < 80; ++i) form.ZoomIn1->trigger();
    QCOMPARE(QFontInfo(form.ListView1->font()).pixelSize(), 11 + ListFontChoice::kLargest);
  }

 private:
  QString Write(const QString& name, const QByteArray& bytes) {
    return WriteLog(dir_, name, bytes);
  }

  QTemporaryDir dir_;
};

QTEST_MAIN(TestLook)
#include "tst_look.moc"
