// The main window after start, its menus, the help address, dropped files
// and the standard error box.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include "app/common/app.h"
#include "app/common/appglobals.h"
#include "app/common/messagebox.h"
#include "app/mainwindow/alignpanel.h"
#include "app/mainwindow/logview.h"
#include "app/mainwindow/mainform.h"
#include "support/modalwatcher.h"
#include "support/urlcatcher.h"

class TestMainForm : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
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
    QVERIFY(form.LogFileName.isEmpty());
    QVERIFY(!form.ShowingResults);
    QVERIFY(!form.CheckBox1->isChecked());
    QVERIFY(form.Edit1->text().isEmpty());
    QVERIFY(form.TimerChecker->isActive());
    QCOMPARE(form.TimerChecker->interval(), 1000);
    QVERIFY(form.UpdateNotifications1->isCheckable());
    QVERIFY(form.UpdateNotifications1->isChecked());
    QVERIFY(!form.UpdateNotifications1->isEnabled());
    for (QAction* item : form.Encoding1->actions())
      QCOMPARE(item->isChecked(), item == form.Default1);
  }

  void layoutAsDesigned() {
    TAppForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.centralWidget()->height() + form.StatusBar1->height(), 466);
    QCOMPARE(form.width(), 741);
    QCOMPARE(form.Panel1->height(), 38);
    QCOMPARE(form.BitBtn1->geometry(), QRect(3, 3, 264, 35));
    QCOMPARE(form.Panel2->height(), 41);
    QCOMPARE(form.Edit1->geometry(), QRect(3, 6, 264, 29));
    QCOMPARE(form.BitBtn2->geometry(), QRect(270, 3, 200, 35));
    QCOMPARE(form.CheckBox1->geometry().width(), 122);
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
      for (QAction* item : menu->actions()) texts << (item->isSeparator() ? "-" : item->text());
      return texts;
    };
    QCOMPARE(itemTexts(form.File1),
             (QStringList{"Select Log File...", "Recent Files", "-", "Exit"}));
    QCOMPARE(itemTexts(form.Encoding1), (QStringList{"Default", "ANSI", "ASCII", "UTF-7", "UTF-8",
                                                     "BigEndianUnicode", "Unicode"}));
    QCOMPARE(itemTexts(form.Help1), (QStringList{"Online Help", "-", "Update Notifications", "-",
                                                 "Send Feedback...", "About..."}));
    QCOMPARE(form.Help2->shortcut(), QKeySequence(Qt::Key_F1));
    for (QAction* item :
         {form.SelectLogFile1, form.Exit1, form.Help2, form.SendFeedback1, form.About1})
      QVERIFY2(!item->icon().isNull(), qPrintable(item->text()));
    QCOMPARE(itemTexts(form.PopupMenu1), QStringList{"Copy"});
    QVERIFY(form.Copy1->shortcut().isEmpty());
  }

  void openDialogOffersLogFilesFirst() {
    TAppForm form;
    QCOMPARE(form.OpenDialog1->nameFilters(),
             (QStringList{"Log Files (*.log *.txt)", "Any Files (*)"}));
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
    watcher.onDialog = [](QDialog* dialog) { dialog->reject(); };
    form.BitBtn1Click();
    QCOMPARE(form.Label1->text(), QStringLiteral("[None]"));

    watcher.onDialog = [&](QDialog* dialog) { ChooseFile(dialog, path); };
    form.SelectLogFile1->trigger();
    QCOMPARE(form.LogFileName, path);
    QCOMPARE(form.Label1->text(), path);
    QVERIFY(watcher.boxes.isEmpty());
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
    QDesktopServices::setUrlHandler("http", &catcher, "open");
    TAppForm form;
    form.Help2->trigger();
    QDesktopServices::unsetUrlHandler("http");
    QCOMPARE(catcher.opened, QList<QUrl>{QUrl("http://127.0.0.1:9/help/marvetta/")});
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
    QCOMPARE(form.LogFileName, second);
    // A dropped file that cannot be opened is passed over without a word,
    // and the next one is still opened.
    form.WMDropFiles({missing, first});
    QCOMPARE(form.LogFileName, first);
    form.WMDropFiles({dir.filePath("folder")});
    QCOMPARE(form.LogFileName, first);
    form.WMDropFiles({first, missing});
    QCOMPARE(form.LogFileName, missing);
    QCOMPARE(form.Label1->text(), missing);
    QCOMPARE(form.ListView1->rowCount(), 0);
    QCOMPARE(watcher.boxes.size(), 0);
  }

  void aDropEventCarriesLongPathsWhole() {
    QTemporaryDir dir;
    QString folder = dir.path();
    while (folder.size() < 300) {
      folder += QStringLiteral("/a-rather-long-folder-name");
      QVERIFY(QDir().mkdir(folder));
    }
    const QString path = folder + QStringLiteral("/deep.log");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x\n");
    file.close();

    TAppForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &drop);
    QCOMPARE(form.LogFileName, path);
  }

  void errorBoxText_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("a final period is added") << "Cannot open file"
                                             << "Cannot open file.";
    QTest::newRow("an existing period stays single") << "Done."
                                                     << "Done.";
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
    auto handler = Guarded([] { throw std::runtime_error("Something failed"); });
    handler();  // returns: the program goes on
    QCOMPARE(watcher.boxes.size(), 1);
    QCOMPARE(watcher.boxes[0].caption, QStringLiteral("Marvetta"));
    QCOMPARE(watcher.boxes[0].text, QStringLiteral("Something failed."));
    QCOMPARE(watcher.boxes[0].icon, QMessageBox::Critical);
  }
};

QTEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
