// The main window after start, its menus, the help address, dropped files
// and the standard error box.
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCompleter>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include "app/common/app.h"
#include "app/common/appglobals.h"
#include "app/common/messagebox.h"
#include "app/list/logview.h"
#include "app/mainwindow/alignpanel.h"
#include "app/mainwindow/mainform.h"
#include "app/mainwindow/pathlabel.h"
#include "support/modalwatcher.h"
#include "support/urlcatcher.h"

namespace {

// Returns the path even when the file could not be opened, so calls can be nested; a test that
// depends on the file has to check for it itself. The file is closed, and its bytes flushed, when
// the local QFile goes out of scope.
QString WriteFile(const QString& path, const QByteArray& bytes = "line\n") {
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write(bytes);
  return path;
}

// A path of more than 300 characters below `root`, to a file named deep.log.
QString DeepPath(const QString& root) {
  QString folder = root;
  // Each turn adds 26 characters, so a root of 20 characters ends at 306 after eleven folders. The
  // length comes from many short names because file systems limit a single name too. QDir::mkdir
  // makes one level at a time, which is why each folder is created before the next is appended.
  while (folder.size() < 300) {
    folder += QStringLiteral("/a-rather-long-folder-name");
    QDir().mkdir(folder);
  }
  return WriteFile(folder + QStringLiteral("/deep.log"), "x\n");
}

// How much ink `text` leaves when drawn black on white in `font`.
qint64 Ink(const QFont& font, const QString& text) {
  const QFontMetrics metrics(font);
  // Four pixels of margin on each side keep strokes that reach beyond the advance width inside the
  // image, so they are counted too.
  QImage image(metrics.horizontalAdvance(text) + 8, metrics.height() + 8, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(4, 4 + metrics.ascent(), text);
  // Painting has to be finished before the pixels are read back.
  painter.end();
  // A white pixel adds 0, a black one 255 and a smoothed edge something between, so the sum grows
  // with both the area and the darkness of the strokes.
  qint64 ink = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ink += 255 - qGray(image.pixel(x, y));
  return ink;
}

// Delivers a drag of `mime` onto `target` at its centre and drops it there;
// false when the target refused the drag.
bool DragAndDrop(QWidget* target, QMimeData* mime) {
  const QPoint at = target->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  // A real drag that was refused on entry gets no drop, so none is sent here either. A result of
  // true says that the entry was accepted, not what the target did with the drop. Both events are
  // delivered synchronously, so the caller may keep the mime data on its stack and look at the
  // outcome at once.
  if (!enter.isAccepted()) return false;
  QDropEvent drop(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  return true;
}

}  // namespace

// Qt Test runs the private slots in the order they are declared and calls a slot once per row of
// the "_data" slot of the same name. Each test that needs a window builds its own TAppForm, so
// window state does not pass from one to the next. What belongs to the whole process, such as the
// publisher host variable and the http handler, does, and is put back by the test that changes it.
class TestMainForm : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // Test mode moves the standard locations away from the user's own. It is switched on before
    // the application set-up and before the first window, so that whatever they look up there is
    // already redirected.
    QStandardPaths::setTestModeEnabled(true);
    SetUpApplication(*qobject_cast<QApplication*>(QCoreApplication::instance()));
  }

  void stateAfterStart() {
    TAppForm form;
    QCOMPARE(form.windowTitle(), QStringLiteral("QUILLON - Marvetta"));
    QCOMPARE(AppProductName, QStringLiteral("Marvetta"));
    QCOMPARE(AppCaption, QStringLiteral("QUILLON - Marvetta"));
    QCOMPARE(AppVersion, QStringLiteral("2.2"));
    QCOMPARE(form.Label1->text(), QStringLiteral("[None]"));
    QCOMPARE(form.ListView1->rowCount(), 0);
    for (QLabel* panel : form.StatusPanel) QVERIFY(panel->text().isEmpty());
    QVERIFY(form.Session()->path().isEmpty());
    QVERIFY(!form.Session()->navigation().showingResults());
    QVERIFY(!form.CheckBox1->isChecked());
    QVERIFY(form.Edit1->text().isEmpty());
    // The timer runs from the start, once a second, although no log is open yet.
    QVERIFY(form.TimerChecker->isActive());
    QCOMPARE(form.TimerChecker->interval(), 1000);
    QVERIFY(form.UpdateNotifications1->isCheckable());
    QVERIFY(form.UpdateNotifications1->isChecked());
    // The item is ticked but greyed out: the state can be seen, not changed.
    QVERIFY(!form.UpdateNotifications1->isEnabled());
    // Compares in both directions, so a second ticked encoding fails the test just as a missing
    // tick on Default does.
    for (QAction* item : form.Encoding1->actions())
      QCOMPARE(item->isChecked(), item == form.Default1);
  }

  void layoutAsDesigned() {
    TAppForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The menu bar is left out of the sum, so its height does not affect this check.
    QCOMPARE(form.centralWidget()->height() + form.StatusBar1->height(), 466);
    QCOMPARE(form.width(), 741);
    QCOMPARE(form.Panel1->height(), 38);
    QCOMPARE(form.BitBtn1->geometry(), QRect(3, 3, 264, 35));
    QCOMPARE(form.Panel2->height(), 41);
    QCOMPARE(form.Edit1->geometry(), QRect(3, 6, 264, 29));
    QCOMPARE(form.BitBtn2->geometry(), QRect(270, 3, 200, 35));
    QCOMPARE(form.CheckBox1->geometry().width(), 122);
    // The box added beside it shows its whole caption, within the panel.
    QVERIFY2(form.RegexBox->width() >= form.RegexBox->sizeHint().width(),
             qPrintable(QStringLiteral("%1 < %2")
                            .arg(form.RegexBox->width())
                            .arg(form.RegexBox->sizeHint().width())));
    QVERIFY(form.RegexBox->geometry().right() < form.Panel2->width());
    QCOMPARE(form.Panel3->height(), 41);
    QCOMPARE(form.BitBtn4->geometry(), QRect(3, 3, 264, 35));
    QCOMPARE(form.StatusBar1->height(), 19);
    QCOMPARE(form.StatusPanel[0]->width(), 150);
    QCOMPARE(form.StatusPanel[1]->width(), 250);
    QCOMPARE(form.BitBtn1->font().pixelSize(), 16);
    QCOMPARE(form.font().pixelSize(), 11);
    // The path label grows with its text.
    const int before = form.Label1->width();
    form.Label1->setText(QStringLiteral("/a/rather/long/path/to/some/file/application.log"));
    // The layout reacts to the new text in the event loop, so the width is polled instead of read
    // once.
    QTRY_VERIFY(form.Label1->width() > before);
  }

  void menusInOrder() {
    TAppForm form;
    QStringList captions;
    for (QAction* menu : form.menuBar()->actions()) captions << menu->text();
    // "View" holds additions of our own.
    QCOMPARE(captions, (QStringList{"File", "Encoding", "View", "Help"}));

    auto itemTexts = [](QMenu* menu) {
      QStringList texts;
      // A separator is written as "-", so its place among the items is compared as well.
      for (QAction* item : menu->actions()) texts << (item->isSeparator() ? "-" : item->text());
      return texts;
    };
    QCOMPARE(itemTexts(form.File1), (QStringList{"Select Log File...", "Open in New Tab...",
                                                 "Close Tab", "Open with Rotated Files",
                                                 "Recent Files", "-", "Exit"}));
    QCOMPARE(itemTexts(form.Encoding1), (QStringList{"Default", "ANSI", "ASCII", "UTF-7", "UTF-8",
                                                     "BigEndianUnicode", "Unicode"}));
    QCOMPARE(itemTexts(form.Help1), (QStringList{"Online Help", "-", "Update Notifications", "-",
                                                 "Send Feedback...", "About..."}));
    QCOMPARE(form.Help2->shortcut(), QKeySequence(Qt::Key_F1));
    for (QAction* item :
         {form.SelectLogFile1, form.Exit1, form.Help2, form.SendFeedback1, form.About1})
      QVERIFY2(!item->icon().isNull(), qPrintable(item->text()));
    QCOMPARE(itemTexts(form.PopupMenu1), (QStringList{"Copy", "Mark Line"}));
    QVERIFY(form.Copy1->shortcut().isEmpty());
  }

  void openDialogOffersLogFilesFirst() {
    TAppForm form;
    QCOMPARE(form.OpenDialog1->nameFilters(),
             (QStringList{"Log Files (*.log *.txt)", "Any Files (*)"}));
    // The selected filter is expected by its name alone, without the patterns that the list above
    // carries.
    QCOMPARE(form.OpenDialog1->selectedNameFilter(), QStringLiteral("Log Files"));
    QCOMPARE(form.OpenDialog1->defaultSuffix(), QStringLiteral("txt"));
  }

  void openDialogPassesTheChosenFileAndCancelChangesNothing() {
    QTemporaryDir dir;
    const QString path = dir.filePath("chosen.log");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("one\ntwo\n");
    file.close();

    TAppForm form;
    ModalWatcher watcher;
    // The dialog is modal and BitBtn1Click returns after it has closed, so the answer has to be in
    // place before the call. Cancelling comes first, while the form still shows "[None]", and so
    // proves that nothing was opened.
    watcher.onDialog = [](QDialog* dialog) { dialog->reject(); };
    form.BitBtn1Click();
    QCOMPARE(form.Label1->text(), QStringLiteral("[None]"));

    // The second round goes through the menu item, so the button and the menu are both shown to
    // reach the dialog.
    watcher.onDialog = [&](QDialog* dialog) { ChooseFile(dialog, path); };
    form.SelectLogFile1->trigger();
    QCOMPARE(form.Session()->path(), path);
    QCOMPARE(form.Label1->text(), path);
    QVERIFY(watcher.boxes.isEmpty());
  }

  // "typed" is what goes into the dialog's name field, "opened" the file that must end up in the
  // session. The dialog's default suffix is txt, so the first two rows make sure that it is not
  // appended to a name that already exists as typed.
  void openDialogOpensANameWithoutExtensionAsTyped_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("opened");
    QTest::newRow("an existing name without extension") << "syslog"
                                                        << "syslog";
    QTest::newRow("an existing name with a number after its extension") << "kern.log.1"
                                                                        << "kern.log.1";
    QTest::newRow("a name that exists only with txt gets it") << "notes"
                                                              << "notes.txt";
  }

  void openDialogOpensANameWithoutExtensionAsTyped() {
    QFETCH(QString, typed);
    QFETCH(QString, opened);
    QTemporaryDir dir;
    // There is no file called plain "notes", so that name can be met by notes.txt alone.
    for (const char* name : {"syslog", "kern.log.1", "notes.txt"})
      WriteFile(dir.filePath(QString::fromLatin1(name)));

    TAppForm form;
    ModalWatcher watcher;
    // The watcher may call back several times for the same dialog. The flag lets the name be
    // entered once; a later call then closes the dialog if a message box was raised, so a refused
    // name ends in a failed comparison and not in an endless wait.
    bool attempted = false;
    watcher.onDialog = [&](QDialog* dialog) {
      if (!attempted) {
        attempted = true;
        // Outside the watcher's own tick, so that it can answer a box the
        // dialog raises.
        QTimer::singleShot(0, dialog, [&, dialog] { ChooseFile(dialog, dir.filePath(typed)); });
      } else if (!watcher.boxes.isEmpty()) {
        dialog->reject();  // the name was refused
      }
    };
    form.BitBtn1Click();
    QCOMPARE(form.Session()->path(), dir.filePath(opened));
    QVERIFY(watcher.boxes.isEmpty());
  }

  void openDialogIsGoneBeforeTheLoad() {
    QTemporaryDir dir;
    const QString path = WriteFile(dir.filePath("typed.log"));
    // A second file that begins with the typed name gives the completion something to offer even
    // when the name is typed in full.
    WriteFile(dir.filePath("typed.log.1"));
    TAppForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    ModalWatcher watcher;
    bool typed = false, completing = false;
    watcher.onDialog = [&](QDialog* dialog) {
      if (typed) return;
      typed = true;
      QTimer::singleShot(0, dialog, [&, dialog] {
        // Typed as a user types, so the name completion drops down.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QTest::keyClicks(name, path);
        // Noted before Return is pressed, since that key closes the list. The check after the
        // dialog then proves that the completion was really open; without it the test could pass
        // without having met the case.
        completing = name->completer() && name->completer()->popup()->isVisible();
        QTest::keyClick(name, Qt::Key_Return);
      });
    };
    // What Choose() leaves is what the load that follows starts under.
    const QString chosen = form.OpenDialog1->Choose();
    QVERIFY(completing);
    QCOMPARE(chosen, path);
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
    QVERIFY(!form.OpenDialog1->isVisible());
  }

  void helpAddress_data() {
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("address");
    QTest::newRow("the product's own name") << "Marvetta"
                                            << "http://h.test/help/marvetta/";
    QTest::newRow("two words are joined by a hyphen") << "Log Viewer"
                                                      << "http://h.test/help/log-viewer/";
    QTest::newRow("only A to Z are made small")
        << QStringLiteral("\u00C9TAT Z") << QStringLiteral("http://h.test/help/\u00C9tat-z/");
  }

  void helpAddress() {
    QFETCH(QString, product);
    QFETCH(QString, address);
    qputenv("MARVETTA_PUBLISHER_HOST", "h.test");
    QCOMPARE(HelpAddress(product), address);
    qputenv("MARVETTA_PUBLISHER_HOST", "127.0.0.1:9");
  }

  void onlineHelpOpensTheHelpPage() {
    UrlCatcher catcher;
    // Hands http addresses to the catcher's "open" slot, so no browser starts. The handler is
    // removed again before the catcher is destroyed, and the next test relies on there being none.
    QDesktopServices::setUrlHandler("http", &catcher, "open");
    TAppForm form;
    form.Help2->trigger();
    QDesktopServices::unsetUrlHandler("http");
    QCOMPARE(catcher.opened, QList<QUrl>{QUrl("http://127.0.0.1:9/help/marvetta/")});
  }

  void onlineHelpWithoutABrowserNamesTheAddress() {
    // No handler for http: the desktop (offscreen here) cannot open it.
    TAppForm form;
    ModalWatcher watcher;
    form.Help2->trigger();
    QCOMPARE(watcher.boxes.size(), 1);
    QCOMPARE(watcher.boxes[0].caption, QStringLiteral("Online Help"));
    QCOMPARE(watcher.boxes[0].icon, QMessageBox::Warning);
    // Just the end of the text is compared: the address has to be there in full for the user to
    // copy, while the wording before it is left free.
    QVERIFY(watcher.boxes[0].text.endsWith(HelpAddress(QStringLiteral("Marvetta"))));
  }

  void droppedItems() {
    QTemporaryDir dir;
    auto write = [&](const char* name) {
      QFile file(dir.filePath(name));
      file.open(QIODevice::WriteOnly);
      file.write("line\n");
      return file.fileName();
    };
    const QString first = write("first.log");
    const QString second = write("second.log");
    const QString missing = dir.filePath("missing.log");
    QVERIFY(QDir(dir.path()).mkdir("folder"));

    TAppForm form;
    ModalWatcher watcher;
    // Every file in the order given; the folder is passed over.
    form.WMDropFiles({first, dir.filePath("folder"), second});
    QCOMPARE(form.Session()->path(), second);
    // A dropped file that cannot be opened is passed over without a word,
    // and the next one is still opened.
    form.WMDropFiles({missing, first});
    QCOMPARE(form.Session()->path(), first);
    form.WMDropFiles({dir.filePath("folder")});
    QCOMPARE(form.Session()->path(), first);
    // With the missing file last, nothing opened later replaces it: its path becomes the session's
    // and is shown in the label, with no rows. In the earlier drop the missing file came first and
    // the next one took its place.
    form.WMDropFiles({first, missing});
    QCOMPARE(form.Session()->path(), missing);
    QCOMPARE(form.Label1->text(), missing);
    QCOMPARE(form.ListView1->rowCount(), 0);
    // Counts the boxes of all four drops together.
    QCOMPARE(watcher.boxes.size(), 0);
  }

  void aDropEventCarriesLongPathsWhole() {
    QTemporaryDir dir;
    const QString path = DeepPath(dir.path());
    // The helpers return a path even if a folder or the file could not be made, so this tells a
    // failed set-up from a failed drop.
    QVERIFY(QFileInfo::exists(path));

    TAppForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    QVERIFY(DragAndDrop(&form, &mime));
    QCOMPARE(form.Session()->path(), path);
  }

  void filesDroppedOnTheSearchBoxOpenAndTextDropsIntoIt() {
    QTemporaryDir dir;
    const QString path = WriteFile(dir.filePath("dropped.log"));
    TAppForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    // A file manager offers the file as a URL and as text.
    QMimeData file;
    file.setUrls({QUrl::fromLocalFile(path)});
    file.setText(QUrl::fromLocalFile(path).toString());
    QVERIFY(DragAndDrop(form.Edit1, &file));
    QCOMPARE(form.Session()->path(), path);
    // The text form of the address must not land in the box: when both are offered, the URL wins.
    QVERIFY(form.Edit1->text().isEmpty());

    // With text and no URL the box takes the drop as an ordinary edit field would, and the open
    // log stays.
    QMimeData text;
    text.setText(QStringLiteral("needle"));
    QVERIFY(DragAndDrop(form.Edit1, &text));
    QCOMPARE(form.Edit1->text(), QStringLiteral("needle"));
    QCOMPARE(form.Session()->path(), path);
  }

  void aLongPathKeepsTheFileNameAndShowsWholeInTheTooltip() {
    QTemporaryDir dir;
    const QString path = DeepPath(dir.path());
    TAppForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.WMDropFiles({path});
    QCOMPARE(form.Label1->text(), path);
    // The label keeps the full path as its text and shortens what it draws. Its size settles in
    // the event loop, so the wait here also makes sure that the drawn text read below belongs to
    // the final width.
    QTRY_VERIFY(form.Label1->geometry().right() < form.Panel1->width());

    // Sent directly, so the test does not depend on hovering or on the tooltip delay.
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), form.Label1->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(form.Label1, &help);
    QTRY_COMPARE(QToolTip::text(), path);

    const QString shown = form.Label1->shownText();
    QVERIFY2(shown.endsWith(QStringLiteral("/deep.log")), qPrintable(shown));
    QVERIFY(shown.startsWith(path.left(4)));
    QVERIFY(shown.contains(QChar(0x2026)));
    // The shortened text has to fit inside the label's margins, measured in the label's own font.
    QVERIFY(form.Label1->fontMetrics().horizontalAdvance(shown) <=
            form.Label1->contentsRect().width());
  }

  // The room is counted in widths of "M" so that the cases keep their proportions in whatever font
  // is found. An empty "shown" means that the exact result depends on the font, and the test then
  // checks the rules of the shortening instead.
  void elidedPath_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("room");  // in widths of "M"
    QTest::addColumn<QString>("shown");
    QTest::newRow("a path that fits stays whole") << "/var/log/syslog" << 40 << "/var/log/syslog";
    QTest::newRow("the folder part gives way, the name stays")
        << "/home/someone/projects/service/logs/2024/app.log" << 18 << "";
    QTest::newRow("a name wider than the room keeps its end")
        << "/var/log/a-very-long-file-name-for-a-log.log" << 8 << "";
    QTest::newRow("a name alone keeps its end") << "a-very-long-file-name-for-a-log.log" << 8 << "";
  }

  void elidedPath() {
    QFETCH(QString, path);
    QFETCH(int, room);
    QFETCH(QString, shown);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(16);
    const QFontMetrics metrics(font);
    // If an "M" is 13 pixels wide, a room of 18 gives 234 pixels.
    const int width = room * metrics.horizontalAdvance(u'M');
    const QString elided = ElidedPath(path, metrics, width);
    QVERIFY(metrics.horizontalAdvance(elided) <= width);
    if (!shown.isEmpty()) {
      QCOMPARE(elided, shown);
      return;
    }
    // Without a slash lastIndexOf gives -1, so the name starts at 0 and is the whole path, as in
    // the last row.
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    const QChar ellipsis(0x2026);
    // Decides which rule applies: if the name fits beside an ellipsis and a slash it must be
    // whole, otherwise it is cut itself.
    if (metrics.horizontalAdvance(name) <
        width - metrics.horizontalAdvance(QStringLiteral("\u2026/"))) {
      // the start of the folder, an ellipsis, the end of the folder, the name
      QVERIFY2(elided.endsWith(u'/' + name), qPrintable(elided));
      QVERIFY(elided.startsWith(path.left(2)));
      QCOMPARE(elided.count(ellipsis), 1);
      const QString folder = path.left(path.size() - name.size());
      const QString folder_shown = elided.left(elided.size() - name.size());
      // Splits the shown folder at the ellipsis; both halves must come from the real folder. For
      // "/home/so…/2024/app.log" the cut is at 8: "/home/so" must begin the folder and "/2024/"
      // must end it, the closing slash included.
      const qsizetype cut = folder_shown.indexOf(ellipsis);
      QVERIFY(folder.startsWith(folder_shown.left(cut)));
      QVERIFY(folder.endsWith(folder_shown.mid(cut + 1)));
    } else {
      QVERIFY2(elided.startsWith(ellipsis), qPrintable(elided));
      QVERIFY(path.endsWith(elided.mid(1)));
      // At least two characters of the name must follow the ellipsis, so an ellipsis alone does
      // not pass.
      QVERIFY(elided.size() > 2);
    }
  }

  void statusBarDrawsItsPanels() {
    TAppForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The bar is drawn into an image and the panels' geometry is used as pixel positions in it,
    // which holds at a device pixel ratio of 1.
    const QImage bar = form.StatusBar1->grab().toImage();
    const int y = bar.height() / 2;
    const QRect first = form.StatusPanel[0]->geometry();
    // No log is open, so the panels are empty and the middle of the first shows the plain
    // background. The others must match it in the middle and differ from it in their outermost
    // columns; QRect::right() is the last column inside, 149 for a panel of 150 that starts at 0.
    const QColor inside = bar.pixelColor(first.center().x(), y);
    for (QLabel* panel : form.StatusPanel) {
      const QRect edges = panel->geometry();
      QVERIFY(bar.pixelColor(edges.center().x(), y) == inside);
      QVERIFY2(bar.pixelColor(edges.left(), y) != inside, "no left edge");
      QVERIFY2(bar.pixelColor(edges.right(), y) != inside, "no right edge");
    }
    QCOMPARE(form.StatusPanel[0]->width(), 150);
    QCOMPARE(form.StatusPanel[1]->width(), 250);
  }

  void boldTextLooksBold_data() {
    QTest::addColumn<int>("pixels");
    QTest::addColumn<QString>("text");
    QTest::newRow("the notice's heading") << 13 << "UPDATE AVAILABLE";
    QTest::newRow("the feedback question") << 13 << "What did you like or dislike?";
    QTest::newRow("the Send button of the feedback window") << 13 << "Send";
  }

  void boldTextLooksBold() {
    QFETCH(int, pixels);
    QFETCH(QString, text);
    QFont regular(QStringLiteral("Tahoma"));
    regular.setPixelSize(pixels);
    QFont bold = regular;
    bold.setBold(true);
    const qint64 regular_ink = Ink(regular, text);
    const qint64 bold_ink = Ink(bold, text);
    // Bold must leave more than a fifth more ink, which a font that draws bold like regular would
    // not. The product is taken before the division to keep the integers exact enough: 1001 gives
    // 6006 / 5 = 1201, so bold needs at least 1202.
    QVERIFY2(bold_ink > regular_ink * 6 / 5,
             qPrintable(QStringLiteral("bold %1, regular %2").arg(bold_ink).arg(regular_ink)));
  }

  void errorBoxText_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("a final period is added") << "Cannot open file"
                                             << "Cannot open file.";
    QTest::newRow("an existing period stays single") << "Done."
                                                     << "Done.";
    // Looks at the last character, not at whether the text holds a period somewhere.
    QTest::newRow("a period inside does not count") << "a.b c"
                                                    << "a.b c.";
  }

  void errorBoxText() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(ErrorBoxText(message), shown);
  }

  void anExceptionLeavingAHandlerShowsTheStandardBox() {
    ModalWatcher watcher;
    // Guarded wraps the callable so that the exception is caught inside the wrapper and does not
    // travel on into Qt's event loop, which is not made to pass exceptions through. The box
    // carries the exception's message with the final period added.
    auto handler = Guarded([] { throw std::runtime_error("Something failed"); });
    handler();  // returns: the program goes on
    QCOMPARE(watcher.boxes.size(), 1);
    QCOMPARE(watcher.boxes[0].caption, QStringLiteral("Marvetta"));
    QCOMPARE(watcher.boxes[0].text, QStringLiteral("Something failed."));
    QCOMPARE(watcher.boxes[0].icon, QMessageBox::Critical);
  }
};

// Supplies main() with a QApplication, which the cast in initTestCase relies on. The moc output is
// included below because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
