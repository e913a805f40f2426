// The About window driven offscreen: its controls, the falling characters
// (the timer's tick is called directly), the drag-move, the keys, the Info
// menu, the links and the agreement file beside the program.
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMoveEvent>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QResizeEvent>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <memory>

#include "app/common/app.h"
#include "app/common/appglobals.h"
#include "app/dialogs/about.h"
#include "support/modalwatcher.h"
#include "support/urlcatcher.h"

namespace {

// Set in a copy of this program that a test runs beside a chosen
// license.txt; the copy reports what "License..." did and exits.
constexpr char kLicenseChildVariable[] = "MARVETTA_ABOUT_LICENSE_CHILD";

// Used by the tests and by the copy run as a child, so both show the same names. The globals are
// set after SetUpApplication(), so the fixed values stand whatever it put there.
void SetUpGlobals() {
  QStandardPaths::setTestModeEnabled(true);
  SetUpApplication(*qApp);
  AppProductName = QStringLiteral("Marvetta");
  AppCaption = QStringLiteral("QUILLON - Marvetta");
  AppVersion = QStringLiteral("2.2");
  qputenv("MARVETTA_PUBLISHER_HOST", "www.quillon.test");
}

// The top byte of a QRgb is alpha, so opaque black is 0xFF000000; the mask leaves only the colour.
bool IsBlack(QRgb pixel) { return (pixel & 0xFFFFFF) == 0; }

// The copy of the program: chooses "License..." and prints what happened.
int LicenseChild() {
  SetUpGlobals();
  UrlCatcher recorder;
  // Keeps the agreement from opening in a real viewer and records its address instead.
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
  ModalWatcher watcher;
  TAboutBox box(nullptr);
  box.show();
  box.LicensePrivacyPolicy1->trigger();
  // The lines printed here are compared as a whole by licenseBesideACopyOfTheProgram(), so a
  // change of format has to be made in both places.
  for (const ModalWatcher::Box& shown : watcher.boxes)
    std::printf("box %s / %s / %d\n", qPrintable(shown.caption), qPrintable(shown.text),
                int(shown.icon));
  for (const QUrl& url : recorder.opened) std::printf("opened %s\n", qPrintable(url.toString()));
  std::printf("window %s\n", box.isVisible() ? "open" : "closed");
  // The handler points at the local recorder, so it has to go before the recorder does.
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
  return 0;
}

}  // namespace

// Most tests get their window from Open(), which keeps it in box_; cleanup() deletes it if the
// test has not closed it. Web and file addresses go to recorder_ for the whole run, while watcher_
// gathers message boxes and is made anew for each test. Where a test counts animation steps, it
// stops the timer and calls the tick itself.
class TestAbout : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();
  void cleanup();

  void windowAndControls();
  void animationSetUpFromTheSizeAtCreation();
  void gridMeasuredFromTheOuterSizeOnceTheFrameIsKnown();
  void ticksDrawGreenCharactersAroundThePanel();
  void resizeClearsAndRestartsOnTheSameGrid();
  void dragMove_data();
  void dragMove();
  void escapeOnTheButtonsCloses_data();
  void escapeOnTheButtonsCloses();
  void okCloses();
  void enterOnOkCloses_data();
  void enterOnOkCloses();
  void enterOnInfoDropsItsMenu_data();
  void enterOnInfoDropsItsMenu();
  void infoDropsTheMenuUnderTheButton();
  void links();
  void licenseTextShipsBesideTheProgram();
  void licenseBesideACopyOfTheProgram_data();
  void licenseBesideACopyOfTheProgram();

 private:
  TAboutBox* Open();

  // Turns null when the window is deleted, which is how the closing tests see that it went.
  QPointer<TAboutBox> box_;
  std::unique_ptr<ModalWatcher> watcher_;
  // Registered by address as the URL handler, so it must outlive the registration;
  // cleanupTestCase() ends that.
  UrlCatcher recorder_;
};

void TestAbout::initTestCase() {
  SetUpGlobals();
  QDesktopServices::setUrlHandler(QStringLiteral("http"), &recorder_, "open");
  QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder_, "open");
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder_, "open");
}

void TestAbout::cleanupTestCase() {
  for (const char* scheme : {"http", "https", "file"})
    QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

// The recorder lives through the whole run, so its list is emptied here; otherwise a test would
// count addresses opened by an earlier one.
void TestAbout::init() {
  watcher_ = std::make_unique<ModalWatcher>();
  recorder_.opened.clear();
}

void TestAbout::cleanup() {
  // Does nothing when the window has already deleted itself, as box_ is null then.
  delete box_;
  watcher_.reset();
}

TAboutBox* TestAbout::Open() {
  box_ = new TAboutBox(nullptr);
  // Closing then deletes the window, a little later from the event loop; tests therefore wait for
  // box_ to turn null. After that the pointer returned here is no longer valid.
  box_->setAttribute(Qt::WA_DeleteOnClose);
  box_->show();
  return box_;
}

void TestAbout::windowAndControls() {
  TAboutBox* box = Open();
  QVERIFY(QTest::qWaitForWindowExposed(box));
  QCOMPARE(box->windowTitle(), QStringLiteral("About Marvetta"));
  QCOMPARE(box->size(), QSize(446, 374));
  QVERIFY(box->windowFlags().testFlag(Qt::Tool));
  QCOMPARE(box->Panel1->geometry(), QRect(48, 42, 350, 291));
  QCOMPARE(box->Image2->size(), QSize(344, 105));
  QVERIFY(!box->Image2->pixmap().isNull());
  // The bevel stands one pixel out on each side of the 32 by 32 icon placed at 10, 123.
  QCOMPARE(box->Bevel1->geometry(), QRect(9, 122, 34, 34));
  QCOMPARE(box->Image1->geometry(), QRect(10, 123, 32, 32));
  QVERIFY(!box->Image1->pixmap().isNull());
  QCOMPARE(box->Label2->text(), QStringLiteral("Marvetta 2.2"));
  QCOMPARE(box->Label2->geometry(), QRect(49, 122, 290, 40));
  QCOMPARE(box->BitBtn1->text(), QStringLiteral("OK"));
  QCOMPARE(box->BitBtn1->geometry(), QRect(49, 224, 122, 33));
  QCOMPARE(box->BitBtn2->text(), QStringLiteral("Info"));
  QCOMPARE(box->BitBtn2->geometry(), QRect(177, 224, 122, 33));
  QVERIFY(!box->BitBtn2->icon().isNull());
  QCOMPARE(box->Label5->text(), QStringLiteral("www.quillon.test"));
  QCOMPARE(box->Label5->toolTip(), QStringLiteral("http://www.quillon.test/"));
  QVERIFY(box->Label5->font().underline());
  // QRect::bottom() is the last row inside, here 286; the panel's rows run from 0 to 290, so four
  // stay free below the label.
  QCOMPARE(box->Label5->geometry().bottom(), 291 - 1 - 3 - 1);
  QStringList items;
  for (QAction* action : box->PopupMenu1->actions()) items << action->text();
  QCOMPARE(items, (QStringList{QStringLiteral("Credits..."), QStringLiteral("How to uninstall..."),
                               QStringLiteral("License...")}));
  QVERIFY(box->tmTimer->isActive());
  QCOMPARE(box->tmTimer->interval(), 50);
  QApplication::setActiveWindow(box);
  QTRY_VERIFY(box->BitBtn1->hasFocus());
}

void TestAbout::animationSetUpFromTheSizeAtCreation() {
  auto* box = new TAboutBox(nullptr);
  // Not made by Open(), as the window must stay unshown; put in box_ so that cleanup() deletes it.
  box_ = box;
  const QSize outer = box->frameGeometry().size();
  const marvetta::MatrixGrid grid = box->Rain().grid();
  // Cells are 8 by 12 pixels and part cells are dropped: an outer size of 446 by 374 gives 55
  // columns and 31 rows, and so 110 drops, two to a column.
  QCOMPARE(grid.width, outer.width() / 8);
  QCOMPARE(grid.height, outer.height() / 12);
  QCOMPARE(box->Surface().size(), outer);
  QCOMPARE(int(box->Rain().drops().size()), 2 * grid.width);
  QCOMPARE(box->Rain().tick_count(), 0);
  for (const marvetta::MatrixDrop& drop : box->Rain().drops()) {
    QVERIFY(drop.headRow >= 0 && drop.headRow < grid.height);
    QVERIFY(drop.period >= 1 && drop.period <= 3);
    QVERIFY(drop.brightness >= 0 && drop.brightness <= 99);
  }
}

void TestAbout::gridMeasuredFromTheOuterSizeOnceTheFrameIsKnown() {
  TAboutBox* box = Open();
  QVERIFY(QTest::qWaitForWindowExposed(box));
  const QSize outer = box->frameGeometry().size();
  QVERIFY2(outer != box->size(), "the platform draws no frame: nothing to tell apart");
  QCOMPARE(box->Rain().grid().width, outer.width() / 8);
  QCOMPARE(box->Rain().grid().height, outer.height() / 12);
  QCOMPARE(box->Surface().size(), outer);
  QCOMPARE(int(box->Rain().drops().size()), 2 * (outer.width() / 8));
  // Moving the window keeps the grid and the drops.
  box->tmTimer->stop();
  // One tick by hand with the timer stopped: the drops have had a step from their start, and
  // nothing moves them again before the comparison.
  box->tmTimerTimer();
  const std::vector<marvetta::MatrixDrop> drops = box->Rain().drops();
  // Only the handler is run; the window itself stays where it is. A grid set up anew would bring
  // new drops, which the head rows would betray.
  QMoveEvent moved(box->pos() + QPoint(7, 5), box->pos());
  QApplication::sendEvent(box, &moved);
  QCOMPARE(box->Rain().grid().width, outer.width() / 8);
  QCOMPARE(box->Rain().drops().size(), drops.size());
  for (std::size_t i = 0; i < drops.size(); ++i)
    QCOMPARE(box->Rain().drops()[i].headRow, drops[i].headRow);
}

void TestAbout::ticksDrawGreenCharactersAroundThePanel() {
  TAboutBox* box = Open();
  QVERIFY(QTest::qWaitForWindowExposed(box));
  box->tmTimer->stop();
  for (int tick = 0; tick < 60; ++tick) box->tmTimerTimer();
  QCOMPARE(box->Rain().tick_count(), 60);

  // Every drawn pixel is a shade of the drops' green: red and blue follow
  // green as 150/255 and 100/255 of it.
  const QImage surface = box->Surface();
  int drawn = 0;
  for (int y = 0; y < surface.height(); ++y) {
    for (int x = 0; x < surface.width(); ++x) {
      const QRgb pixel = surface.pixel(x, y);
      if (IsBlack(pixel)) continue;
      ++drawn;
      const int green = qGreen(pixel);
      // The margin of 2 takes up rounding, as integer division cuts off the remainder. Green 200
      // asks for red 117 and blue 78.
      QVERIFY2(
          qAbs(qRed(pixel) - green * 150 / 255) <= 2 && qAbs(qBlue(pixel) - green * 100 / 255) <= 2,
          qPrintable(QStringLiteral("pixel %1,%2 is #%3").arg(x).arg(y).arg(pixel, 0, 16)));
    }
  }
  // Without this an entirely black surface would pass the loop above.
  QVERIFY(drawn > 0);

  // The window shows them in the margin; the panel hides them.
  const QImage shown = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
  int margin_drawn = 0;
  for (int y = 0; y < 374; ++y) {
    // Columns 0 to 39 lie left of the panel, which begins at 48. The surface is laid on the
    // window's inside unshifted, so the same coordinates serve both pictures.
    for (int x = 0; x < 40; ++x) {
      QCOMPARE(shown.pixel(x, y) & 0xFFFFFF, surface.pixel(x, y) & 0xFFFFFF);
      margin_drawn += IsBlack(surface.pixel(x, y)) ? 0 : 1;
    }
  }
  QVERIFY(margin_drawn > 0);
  // The panel's corner plus 10 and 170: a strip from row 212 to 256 of the window. In the panel it
  // starts below the name label, which ends at row 161, and left and right of it stay inside the
  // panel's edges.
  const QRect empty_panel_part(48 + 10, 42 + 170, 330, 45);
  for (int y = empty_panel_part.top(); y <= empty_panel_part.bottom(); ++y)
    for (int x = empty_panel_part.left(); x <= empty_panel_part.right(); ++x)
      QVERIFY(IsBlack(shown.pixel(x, y)));
}

void TestAbout::resizeClearsAndRestartsOnTheSameGrid() {
  TAboutBox* box = Open();
  box->tmTimer->stop();
  for (int tick = 0; tick < 10; ++tick) box->tmTimerTimer();
  const marvetta::MatrixGrid grid = box->Rain().grid();

  // Sent by hand, so the handler sees 500 by 420 while the window keeps its size. It has to
  // blacken the surface and keep both the grid and the tick count.
  QResizeEvent resize(QSize(500, 420), box->size());
  QApplication::sendEvent(box, &resize);

  QCOMPARE(box->Rain().grid().width, grid.width);
  QCOMPARE(box->Rain().grid().height, grid.height);
  QCOMPARE(int(box->Rain().drops().size()), 2 * grid.width);
  QCOMPARE(box->Rain().tick_count(), 10);
  const QImage surface = box->Surface();
  for (int y = 0; y < surface.height(); ++y)
    for (int x = 0; x < surface.width(); ++x) QVERIFY(IsBlack(surface.pixel(x, y)));
}

void TestAbout::dragMove_data() {
  QTest::addColumn<QString>("part");
  QTest::addColumn<Qt::MouseButton>("button");
  QTest::addColumn<bool>("moves");
  // An empty part stands for the window itself. The left and middle buttons drag, the right one
  // does not, and a drag begun on the link or the bevel leaves the window in place.
  QTest::newRow("window margin, left button") << "" << Qt::LeftButton << true;
  QTest::newRow("panel, left button") << "Panel1" << Qt::LeftButton << true;
  QTest::newRow("banner, middle button") << "Image2" << Qt::MiddleButton << true;
  QTest::newRow("icon, left button") << "Image1" << Qt::LeftButton << true;
  QTest::newRow("name and version, left button") << "Label2" << Qt::LeftButton << true;
  QTest::newRow("banner, right button") << "Image2" << Qt::RightButton << false;
  QTest::newRow("window margin, right button") << "" << Qt::RightButton << false;
  QTest::newRow("link, left button") << "Label5" << Qt::LeftButton << false;
  QTest::newRow("bevel, left button") << "Bevel1" << Qt::LeftButton << false;
}

void TestAbout::dragMove() {
  QFETCH(QString, part);
  QFETCH(Qt::MouseButton, button);
  QFETCH(bool, moves);
  TAboutBox* box = Open();
  QVERIFY(QTest::qWaitForWindowExposed(box));
  QWidget* target = box;
  if (part == "Panel1") target = box->Panel1;
  if (part == "Image2") target = box->Image2;
  if (part == "Image1") target = box->Image1;
  if (part == "Label2") target = box->Label2;
  if (part == "Label5") target = box->Label5;
  if (part == "Bevel1") target = box->Bevel1;
  // Image1 begins one pixel inside Bevel1, so a press at 5, 5 would be over the icon; the corner
  // is the bevel's own. The margin point 10, 10 lies outside the panel.
  const QPoint at = part == "Bevel1" ? QPoint(0, 0)
                    : part.isEmpty() ? QPoint(10, 10)
                                     : QPoint(5, 5);
  const QPoint start = box->pos();

  QTest::mousePress(target, button, {}, at);
  QTest::mouseMove(target, at + QPoint(20, 15));
  QTest::mouseRelease(target, button, {}, at + QPoint(20, 15));

  if (moves) {
    QTRY_COMPARE(box->pos(), start + QPoint(20, 15));
  } else {
    QCOMPARE(box->pos(), start);
  }
  QVERIFY(recorder_.opened.size() <= 1);  // the link's own click may open its page
}

void TestAbout::escapeOnTheButtonsCloses_data() {
  QTest::addColumn<QString>("button");
  // Escape has to close the window with Shift or with Ctrl and Alt held, as well as alone.
  QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
  QTest::newRow("OK") << "BitBtn1" << Qt::KeyboardModifiers();
  QTest::newRow("OK with Shift") << "BitBtn1" << Qt::KeyboardModifiers(Qt::ShiftModifier);
  QTest::newRow("Info") << "BitBtn2" << Qt::KeyboardModifiers();
  QTest::newRow("Info with Ctrl and Alt")
      << "BitBtn2" << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::AltModifier);
}

void TestAbout::escapeOnTheButtonsCloses() {
  QFETCH(QString, button);
  QFETCH(Qt::KeyboardModifiers, modifiers);
  TAboutBox* box = Open();
  // Finds the button by its object name, so the names in the table must match those set in the
  // window.
  QTest::keyClick(box->findChild<QWidget*>(button), Qt::Key_Escape, modifiers);
  QTRY_VERIFY(box_.isNull());
}

void TestAbout::okCloses() {
  TAboutBox* box = Open();
  QTest::keyClick(box->BitBtn1, Qt::Key_Space);
  QTRY_VERIFY(box_.isNull());
}

void TestAbout::enterOnOkCloses_data() {
  QTest::addColumn<int>("key");
  QTest::newRow("Return") << int(Qt::Key_Return);
  QTest::newRow("Enter on the keypad") << int(Qt::Key_Enter);
}

void TestAbout::enterOnOkCloses() {
  QFETCH(int, key);
  TAboutBox* box = Open();
  QTest::keyClick(box->BitBtn1, Qt::Key(key));
  QTRY_VERIFY(box_.isNull());
}

// The same two keys, but on this button they must open the menu and leave the window open.
void TestAbout::enterOnInfoDropsItsMenu_data() { enterOnOkCloses_data(); }

void TestAbout::enterOnInfoDropsItsMenu() {
  QFETCH(int, key);
  TAboutBox* box = Open();
  QVERIFY(QTest::qWaitForWindowExposed(box));
  QApplication::setActiveWindow(box);
  box->BitBtn2->setFocus();
  QTRY_VERIFY(box->BitBtn2->hasFocus());
  QWidget* dropped = nullptr;
  QTimer closer;
  // The menu runs an event loop of its own inside keyClick(), so code after that call cannot close
  // it. The timer fires within that loop and closes the menu on the first tick that finds it open.
  connect(&closer, &QTimer::timeout, [&] {
    if (QWidget* popup = QApplication::activePopupWidget()) {
      dropped = popup;
      popup->close();
    }
  });
  closer.start(5);

  QTest::keyClick(box->BitBtn2, Qt::Key(key));  // returns when the menu has closed
  // Comes before the uses of box, which would dangle if the key had closed and deleted the window.
  QVERIFY(!box_.isNull());
  QCOMPARE(dropped, static_cast<QWidget*>(box->PopupMenu1));
  QVERIFY(box->isVisible());
}

void TestAbout::infoDropsTheMenuUnderTheButton() {
  TAboutBox* box = Open();
  QVERIFY(QTest::qWaitForWindowExposed(box));
  QPoint shown_at;
  QTimer closer;
  // Closes the menu from within its own loop, as in enterOnInfoDropsItsMenu(), after noting where
  // it stood.
  connect(&closer, &QTimer::timeout, [&] {
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      shown_at = menu->pos();
      menu->close();
    }
  });
  closer.start(5);

  QTest::mouseClick(box->BitBtn2, Qt::LeftButton);  // returns when the menu has closed
  // The point 0, 33 of a button 33 pixels high is just under its lower left corner.
  QCOMPARE(shown_at, box->BitBtn2->mapToGlobal(QPoint(0, box->BitBtn2->height())));
  QVERIFY(box->isVisible());
  QVERIFY(box->tmTimer->isActive());
}

void TestAbout::links() {
  TAboutBox* box = Open();
  QTest::mouseClick(box->Label5, Qt::RightButton);
  QVERIFY(recorder_.opened.isEmpty());
  QTest::mouseClick(box->Label5, Qt::LeftButton);
  box->Credits1->trigger();
  box->Howtouninstall1->trigger();
  // The whole list is compared, so order counts and an address opened twice would fail.
  QCOMPARE(recorder_.opened,
           (QList<QUrl>{QUrl(QStringLiteral("http://www.quillon.test/")),
                        QUrl(QStringLiteral("http://www.quillon.test/blog/credits/")),
                        QUrl(QStringLiteral(
                            "http://www.quillon.test/blog/how-to-uninstall-quillon-software/"))}));
  QVERIFY(box->isVisible());
}

void TestAbout::licenseTextShipsBesideTheProgram() {
  // The build puts the agreement beside the programs it builds, this one too.
  const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath("license.txt");
  QCOMPARE(LicenseFilePath(), beside);
  QFile shipped(beside);
  QFile source(QStringLiteral(MARVETTA_SOURCE_DIR "/LICENSE.txt"));
  QVERIFY(shipped.open(QIODevice::ReadOnly));
  QVERIFY(source.open(QIODevice::ReadOnly));
  QCOMPARE(shipped.readAll(), source.readAll());

  TAboutBox* box = Open();
  box->LicensePrivacyPolicy1->trigger();
  QCOMPARE(recorder_.opened, QList<QUrl>{QUrl::fromLocalFile(beside)});
  QVERIFY(watcher_->boxes.isEmpty());
}

void TestAbout::licenseBesideACopyOfTheProgram_data() {
  // The copy runs from a "bin" folder, as when installed; "beside" says
  // what is in that folder, "installed" what is in "share/marvetta" next
  // to it, and "opened" which of the two the window opens.
  QTest::addColumn<QString>("beside");
  QTest::addColumn<QString>("installed");
  QTest::addColumn<QString>("opened");
  QTest::newRow("no file") << "none"
                           << "none"
                           << "";
  // A link to nothing counts as no file, so the search goes on to the installed folder or ends
  // with the error box.
  QTest::newRow("a link to nothing") << "dangling link"
                                     << "none"
                                     << "";
  QTest::newRow("a link to the text") << "link"
                                      << "none"
                                      << "bin/license.txt";
  QTest::newRow("installed only") << "none"
                                  << "text"
                                  << "share/marvetta/license.txt";
  QTest::newRow("beside and installed") << "link"
                                        << "text"
                                        << "bin/license.txt";
  QTest::newRow("a link to nothing, installed") << "dangling link"
                                                << "text"
                                                << "share/marvetta/license.txt";
  QTest::newRow("installed, a link to nothing") << "none"
                                                << "dangling link"
                                                << "";
}

void TestAbout::licenseBesideACopyOfTheProgram() {
  QFETCH(QString, beside);
  QFETCH(QString, installed);
  QFETCH(QString, opened);
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("bin")));
  QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("share/marvetta")));
  const QString copy = dir.filePath(QStringLiteral("bin/tst_about"));
  // This very program is copied, since the search starts from the folder of the running program;
  // the agreement beside the original is left alone.
  QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
  QVERIFY(QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  // Kept outside both searched folders, so it is reached only through what place() puts there.
  const QString target = dir.filePath(QStringLiteral("agreement.txt"));
  QFile text(target);
  QVERIFY(text.open(QIODevice::WriteOnly));
  text.write("terms\n");
  text.close();
  // Puts at `path` nothing, a link to the text, a link to nothing or a copy.
  auto place = [&](const QString& what, const QString& path) {
    if (what == "link") return QFile::link(target, path);
    if (what == "dangling link") return QFile::link(target + ".gone", path);
    if (what == "text") return QFile::copy(target, path);
    // "none" has nothing to make and reports success, so the QVERIFY around the call passes.
    return true;
  };
  QVERIFY(place(beside, dir.filePath(QStringLiteral("bin/license.txt"))));
  QVERIFY(place(installed, dir.filePath(QStringLiteral("share/marvetta/license.txt"))));

  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // main() looks for this variable and then runs LicenseChild() in place of the tests; without it
  // the copy would run the tests, this one included, and start copies of its own.
  environment.insert(QString::fromLatin1(kLicenseChildVariable), QStringLiteral("1"));
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  child.setProcessEnvironment(environment);
  child.start(copy, {});
  QVERIFY(child.waitForFinished(60000));
  QCOMPARE(child.exitCode(), 0);
  // The number 3 is QMessageBox::Critical as an integer. The window line is expected in both
  // cases: neither the error nor the opening closes the window.
  const QString outcome =
      opened.isEmpty()
          ? QStringLiteral("box License / File not found! / 3\nwindow open\n")
          : QStringLiteral("opened file://%1\nwindow open\n").arg(dir.filePath(opened));
  QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()), outcome);
}

// Written out instead of QTEST_MAIN, because the child has to branch off before the tests start.
// Both ways need the QApplication, which is made first.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (qEnvironmentVariableIsSet(kLicenseChildVariable)) return LicenseChild();
  TestAbout test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}

#include "tst_about.moc"
