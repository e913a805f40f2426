// The update notice window: its text, place and look, the link rule, the
// close button, the countdown and dragging.
#include <QApplication>
#include <QDesktopServices>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include "app/common/app.h"
#include "app/common/appglobals.h"
#include "app/dialogs/newversion.h"
#include "app/services/check.h"
#include "support/urlcatcher.h"

// Drives a real TNewVer window through simulated clicks, hand-fed timer ticks and moves of the
// cursor, then checks its widgets and geometry. ServerVersion and DownloadAddress are globals
// shared with the window, so init() resets them before each test. catcher_ receives the addresses
// the window opens in place of a browser. A notice can delete itself, so tests hold it in a
// QPointer, which turns null at that moment.
class TestNewVersion : public QObject {
  Q_OBJECT

  UrlCatcher catcher_;

  // A notice as the main window makes it, shown and grown to full size.
  QPointer<TNewVer> openNotice() {
    QPointer<TNewVer> notice = new TNewVer();
    // The guard is tested first on each poll because the notice may be gone by then. A timeout
    // gives the caller a null pointer, which its QVERIFY reports.
    if (!QTest::qWaitFor([&] { return notice && notice->isVisible() && notice->width() == 320; }))
      return nullptr;
    return notice;
  }

  QRect expectedPlace() const {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // On a 1920 by 1080 screen at (0, 0) this gives x = 1920 - 320 - 5 = 1595 and y = 5, a five
    // pixel gap to the top and right edges.
    return QRect(screen.x() + screen.width() - 320 - 5, screen.y() + 5, 320, 68);
  }

 private slots:
  void initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    SetUpApplication(*qobject_cast<QApplication*>(QCoreApplication::instance()));
    qputenv("MARVETTA_PUBLISHER_HOST", "site.example");
    AppProductName = QStringLiteral("Marvetta");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher_, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher_, "open");
    // file and ftp are caught as well, so an address that should have been refused is recorded and
    // fails the test instead of starting a program.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher_, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("ftp"), &catcher_, "open");
  }

  void cleanupTestCase() {
    for (const char* scheme : {"http", "https", "file", "ftp"})
      QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
  }

  void init() {
    ServerVersion = QStringLiteral("2.3");
    DownloadAddress = QStringLiteral("https://dl.example/marvetta-2.3.zip");
    catcher_.opened.clear();
  }

  void textPlaceAndLook() {
    QPointer<TNewVer> notice = openNotice();
    QVERIFY(notice);
    QCOMPARE(notice->objectName(), QStringLiteral("NewVer"));
    QCOMPARE(notice->Label1->text(), QStringLiteral("UPDATE AVAILABLE"));
    QCOMPARE(notice->Label2->text(), QStringLiteral("Click to download Marvetta 2.3"));
    QCOMPARE(notice->Label2->textFormat(), Qt::PlainText);
    QVERIFY(notice->Label1->font().bold());
    QVERIFY(notice->Label2->font().underline());
    QCOMPARE(notice->Label2->cursor().shape(), Qt::PointingHandCursor);
    // openNotice() waits only for the width, so position and height get their own wait.
    QTRY_COMPARE(notice->geometry(), expectedPlace());
    const Qt::WindowFlags flags = notice->windowFlags();
    QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(flags.testFlag(Qt::Tool));  // off the taskbar
    QVERIFY(notice->testAttribute(Qt::WA_ShowWithoutActivating));
    QCOMPARE(notice->Button1->size(), QSize(22, 22));
    QVERIFY(!notice->Image1->pixmap().isNull());
    QCOMPARE(notice->TimerClose->interval(), 1000);
    QCOMPARE(notice->TimerLink->interval(), 100);
    QVERIFY(!notice->TimerStart->isActive());
    delete notice;
  }

  void versionFromTheNetworkIsPlainText() {
    // A label left to detect its format would render this markup; here the tags must appear as
    // typed.
    ServerVersion = QStringLiteral("<b>2.3</b><img src=x>");
    QPointer<TNewVer> notice = openNotice();
    QVERIFY(notice);
    QCOMPARE(notice->Label2->text(),
             QStringLiteral("Click to download Marvetta <b>2.3</b><img src=x>"));
    QCOMPARE(notice->Label2->textFormat(), Qt::PlainText);
    delete notice;
  }

  void growsFromItsCentre() {
    // Made directly, since openNotice() returns only once the growth is over.
    QPointer<TNewVer> notice = new TNewVer();
    QTRY_VERIFY(notice->isVisible());
    // Right after showing, the window is still small around its final centre.
    QVERIFY(notice->width() < 320);
    // One pixel of slack covers integer rounding: a 320 wide window at x = 1595 ends at 1914, and
    // its centre 1754.5 becomes 1754.
    QVERIFY(qAbs(notice->geometry().center().x() - expectedPlace().center().x()) <= 1);
    QTRY_COMPARE(notice->geometry(), expectedPlace());
    delete notice;
  }

  void link_data() {
    QTest::addColumn<QString>("download");
    QTest::addColumn<QString>("opened");
    const QString site = QStringLiteral("http://site.example");
    QTest::newRow("https address") << "https://dl.example/m.zip"
                                   << "https://dl.example/m.zip";
    QTest::newRow("http address") << "http://dl.example/m.zip"
                                  << "http://dl.example/m.zip";
    QTest::newRow("empty address opens the site") << "" << site;
    QTest::newRow("a local file opens the site") << "file:///etc/passwd" << site;
    QTest::newRow("ftp opens the site") << "ftp://dl.example/m.zip" << site;
    QTest::newRow("a bare path opens the site") << "/usr/bin/xterm" << site;
    QTest::newRow("a program name opens the site") << "calc.exe" << site;
    // The scheme is an accepted one here, so this row shows that a host is required too.
    QTest::newRow("no host opens the site") << "http://" << site;
  }

  void link() {
    QFETCH(QString, download);
    QFETCH(QString, opened);
    DownloadAddress = download;
    QPointer<TNewVer> notice = openNotice();
    QVERIFY(notice);
    QTest::mouseClick(notice->Label2, Qt::LeftButton);
    // Comparing the whole list also proves that one click opens one address, and that a refused
    // address is not tried before the site.
    QCOMPARE(catcher_.opened, QList<QUrl>{QUrl(opened)});
    QTRY_VERIFY(notice.isNull());  // the link closes the notice
  }

  void closeButtonClosesAtOnce() {
    QPointer<TNewVer> notice = openNotice();
    QVERIFY(notice);
    QTest::mouseClick(notice->Button1, Qt::LeftButton);
    QTRY_VERIFY(notice.isNull());
    QVERIFY(catcher_.opened.isEmpty());
  }

  void closesItselfOnTheEleventhTick() {
    QPointer<TNewVer> notice = openNotice();
    QVERIFY(notice);
    notice->TimerClose->stop();  // the test gives the ticks
    // Ten ticks must leave one, so at one per tick the countdown starts at 11. Stopping the timer
    // first keeps a real tick from upsetting the count.
    for (int tick = 1; tick <= 10; ++tick) notice->TimerCloseTimer();
    QCOMPARE(notice->NoticeTicksLeft, 1);
    QVERIFY(notice->isVisible());
    QCOMPARE(notice->width(), 320);
    notice->TimerCloseTimer();
    QVERIFY(notice);  // shrinks first
    // The null check comes first because a short shrink may finish between two polls, and width()
    // then has no window to ask.
    QTRY_VERIFY(notice.isNull() || notice->width() < 320);
    QTRY_VERIFY(notice.isNull());
  }

  void dragsByFrameIconAndTitle() {
    QPointer<TNewVer> notice = openNotice();
    QVERIFY(notice);
    notice->TimerClose->stop();
    QTRY_COMPARE(notice->geometry(), expectedPlace());
    // The casts give the braced list a single element type, without which the loop would not
    // compile.
    for (QWidget* handle :
         {static_cast<QWidget*>(notice->Label1), static_cast<QWidget*>(notice->Image1),
          notice->Panel3, static_cast<QWidget*>(notice->Panel1)}) {
      // Read again on each pass, because the window stays where the previous handle dragged it.
      const QPoint start = notice->pos();
      QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(2, 2));
      QTest::mouseMove(handle, QPoint(2 - 30, 2 + 12));
      // Points are local to the handle, which has moved with the window. The same local point is
      // now another (-30, 12) away on screen, and the release must not add that to the position.
      QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(2 - 30, 2 + 12));
      QCOMPARE(notice->pos(), start + QPoint(-30, 12));
      QCOMPARE(notice->size(), QSize(320, 68));
      QVERIFY(!notice->dragging);
    }
    delete notice;
  }

  void noDragByRightButtonLinkOrButton() {
    QPointer<TNewVer> notice = openNotice();
    QVERIFY(notice);
    notice->TimerClose->stop();
    QTRY_COMPARE(notice->geometry(), expectedPlace());
    const QPoint start = notice->pos();

    QTest::mousePress(notice->Label1, Qt::RightButton, {}, QPoint(2, 2));
    QTest::mouseMove(notice->Label1, QPoint(40, 20));
    QVERIFY(!notice->dragging);
    QCOMPARE(notice->pos(), start);
    QTest::mouseRelease(notice->Label1, Qt::RightButton, {}, QPoint(40, 20));

    // No release follows on the link, since a complete click would open the address and close the
    // notice.
    QTest::mousePress(notice->Label2, Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseMove(notice->Label2, QPoint(40, 20));
    QVERIFY(!notice->dragging);
    QCOMPARE(notice->pos(), start);

    QTest::mousePress(notice->Button1, Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseMove(notice->Button1, QPoint(40, 20));
    QVERIFY(!notice->dragging);
    QCOMPARE(notice->pos(), start);
    delete notice;
  }

  void linkColourFollowsTheCursor() {
    QPointer<TNewVer> notice = openNotice();
    QVERIFY(notice);
    // With the timer stopped, only the direct calls below recolour the link.
    notice->TimerLink->stop();
    QCursor::setPos(notice->Label2->mapToGlobal(notice->Label2->rect().center()));
    notice->TimerLinkTimer();
    QCOMPARE(notice->Label2->palette().color(QPalette::WindowText),
             QApplication::palette().color(QPalette::Highlight));
    // For a notice at (1595, 5) this is (1545, -45). Even if the platform holds the cursor at the
    // screen edge, it remains 50 pixels left of the window.
    QCursor::setPos(notice->mapToGlobal(QPoint(-50, -50)));
    notice->TimerLinkTimer();
    QCOMPARE(notice->Label2->palette().color(QPalette::WindowText),
             QApplication::palette().color(QPalette::WindowText));
    delete notice;
  }
};

QTEST_MAIN(TestNewVersion)
#include "tst_newversion.moc"
