// The feedback window driven offscreen: its controls, the choice panels,
// the keys, and the send flow against a real server on 127.0.0.1 that
// answers https and http on one port.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>
#include <memory>

#include "app/common/app.h"
#include "app/common/appglobals.h"
#include "app/dialogs/feedback.h"
#include "net/postform.h"
#include "support/modalwatcher.h"
#include "support/testserver.h"

namespace {

const QString kSuccessText = QStringLiteral("Your feedback is received.\n\nThank you!");
// Shared by the tests for a refused reply and for two failed attempts: the user sees one text for
// both.
const QString kFailureText = QStringLiteral(
    "Something went wrong. Your feedback could not be delivered.\n\nPlease try again later.");

// The form body as lines "name=value", decoded.
QStringList DecodeForm(const QByteArray& body) {
  QStringList lines;
  for (const QByteArray& pair : body.split('&')) {
    QByteArray decoded = pair;
    // The plus signs are turned into spaces before the percent codes are decoded. In the other
    // order a real plus, sent as %2B, would be lost and "john.doe+x" would read "john.doe x".
    decoded.replace('+', ' ');
    const int equals = decoded.indexOf('=');
    lines << QString::fromUtf8(QByteArray::fromPercentEncoding(decoded.left(equals))) + u'=' +
                 QString::fromUtf8(QByteArray::fromPercentEncoding(decoded.mid(equals + 1)));
  }
  return lines;
}

// Keeps the order of arrival, so one comparison shows which address was tried first and how often.
QStringList Schemes(const QList<ReceivedRequest>& requests) {
  QStringList schemes;
  for (const ReceivedRequest& r : requests) schemes << r.scheme;
  return schemes;
}

// Stored in the test rows as an int, which spares the enum a metatype declaration.
enum class Choice { kNone, kLike, kDislike };

}  // namespace

// One server runs for the whole class, while the window and the watcher belong to a single test.
// init() notes how many requests the server has seen and sets its reply back to a plain OK; a test
// then fills in the window, presses Send and looks at three results: the requests that came in,
// the boxes recorded by the watcher, and whether form_ has turned null because the window closed.
// Tests that need another answer call setReplies() before they press Send.
class TestFeedback : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void controlsAndCaptions();
  void memoAndAddressAreLimited();
  void memoLimitCountsALineBreakAsTheTwoCharactersSent_data();
  void memoLimitCountsALineBreakAsTheTwoCharactersSent();
  void choiceSelection();
  void escapeClosesWithoutSending_data();
  void escapeClosesWithoutSending();
  void enterInTheMemoStartsANewLine();
  void enterInTheAddressSends();
  void send_data();
  void send();
  void httpsFailingFallsBackToHttpOnce();
  void bothAttemptsFailing();
  void contentKeptAfterAFailure();

 private:
  TFeedbackForm* Open();
  // The server's list grows over the whole run. With 3 requests seen before the test and 5 now,
  // this returns the last 2.
  QList<ReceivedRequest> NewRequests() const { return server_->requests().mid(seen_); }

  std::unique_ptr<TestServer> server_;
  std::unique_ptr<ModalWatcher> watcher_;
  // Turns null when the closed window is deleted, which is what the tests wait for.
  QPointer<TFeedbackForm> form_;
  qsizetype seen_ = 0;
};

void TestFeedback::initTestCase() {
  QStandardPaths::setTestModeEnabled(true);
  SetUpApplication(*qApp);
  AppProductName = QStringLiteral("Marvetta");
  AppCaption = QStringLiteral("QUILLON - Marvetta");
  AppVersion = QStringLiteral("2.2");
  server_ = std::make_unique<TestServer>();
  // A failed check here ends the run before the first test, so the others can count on a running
  // server.
  QVERIFY(server_->isRunning());
  // Makes the client accept the test server's certificate; without it the secure attempts would
  // fail and the tests would see the http fallback instead.
  marvetta::net::SetTrustedCaFile(server_->caFile().toStdString());
  // Must be set before a form is sent, so that the post goes to the local server and not to the
  // publisher's host.
  qputenv("MARVETTA_PUBLISHER_HOST", server_->hostAndPort().toUtf8());
}

void TestFeedback::init() {
  watcher_ = std::make_unique<ModalWatcher>();
  // Taken before the test sends anything, so requests of earlier tests stay out of NewRequests().
  seen_ = server_->requests().size();
  server_->setReplies({{.body = "OK"}});
}

void TestFeedback::cleanup() {
  delete form_;
  watcher_.reset();
}

TFeedbackForm* TestFeedback::Open() {
  form_ = new TFeedbackForm(nullptr);
  // The window deletes itself after closing, by a deferred delete. Tests wait for form_ to turn
  // null and do not use the form after that.
  form_->setAttribute(Qt::WA_DeleteOnClose);
  form_->show();
  return form_;
}

void TestFeedback::controlsAndCaptions() {
  TFeedbackForm* form = Open();
  QVERIFY(QTest::qWaitForWindowExposed(form));
  QCOMPARE(form->windowTitle(), QStringLiteral("Marvetta feedback"));
  QCOMPARE(form->size(), QSize(525, 326));
  QCOMPARE(form->Label1->text(), QStringLiteral("We would really appreciate your feedback."));
  QCOMPARE(form->Label2->text(), QStringLiteral("What did you like or dislike?"));
  QCOMPARE(form->Label3->text(), QStringLiteral("Include my e-mail:"));
  QCOMPARE(form->BitBtn1->text(), QStringLiteral("Send"));
  QCOMPARE(form->Panel4->Caption->text(), QStringLiteral("I like it!"));
  QCOMPARE(form->Panel5->Caption->text(), QStringLiteral("I dislike it!"));
  QVERIFY(!form->Image1->pixmap().isNull());
  QVERIFY(!form->Image2->pixmap().isNull());
  QVERIFY(!form->BitBtn1->icon().isNull());
  QVERIFY(form->BitBtn1->isDefault());
  QCOMPARE(form->BitBtn1->size(), QSize(180, 34));

  // The choices fill the top strip, "I dislike it!" 256 wide on the right;
  // the two bottom strips are 30 and 40 high.
  QCOMPARE(form->Panel3->geometry(), QRect(0, 0, 525, 46));
  QCOMPARE(form->Panel5->width(), 256);
  QCOMPARE(form->Panel4->width(), 525 - 256);
  // Counted from the bottom edge: the strips take 30 + 40 = 70 of the 326 rows, so the upper one
  // starts at 256 and the lower one at 286.
  QCOMPARE(form->Panel1->geometry(), QRect(0, 326 - 70, 525, 30));
  QCOMPARE(form->Panel2->geometry(), QRect(0, 326 - 40, 525, 40));
  // The last column is 524, so the button ends at 521 and leaves three columns free.
  QCOMPARE(form->BitBtn1->geometry().right(), 525 - 1 - 3);

  // Neither choice is selected; they never take the focus.
  const QColor face = QApplication::palette().color(QPalette::Button);
  // The expected colour is read from the palette, so the check does not depend on the style's
  // actual colours.
  QCOMPARE(form->Panel4->Color(), face);
  QCOMPARE(form->Panel5->Color(), face);
  QCOMPARE(form->Panel4->focusPolicy(), Qt::NoFocus);
  QCOMPARE(form->Panel5->focusPolicy(), Qt::NoFocus);

  // The memo has the focus at first; Tab goes memo, address, Send.
  QApplication::setActiveWindow(form);
  QTRY_VERIFY(form->Memo1->hasFocus());
  QTest::keyClick(form->Memo1, Qt::Key_Tab);
  QTRY_VERIFY(form->Edit1->hasFocus());
  QTest::keyClick(form->Edit1, Qt::Key_Tab);
  QTRY_VERIFY(form->BitBtn1->hasFocus());
  // Tab in the memo has to move the focus, so no tab character may have been typed into it.
  QVERIFY(form->Memo1->toPlainText().isEmpty());
}

void TestFeedback::memoAndAddressAreLimited() {
  TFeedbackForm* form = Open();
  // The limit is 10000 characters: after 9998 there is room for two of the four, so the insertion
  // is cut short, not refused as a whole.
  form->Memo1->insertPlainText(QString(9998, u'x'));
  form->Memo1->insertPlainText(QStringLiteral("abcd"));
  QCOMPARE(form->Memo1->toPlainText(), QString(9998, u'x') + QStringLiteral("ab"));
  form->Edit1->setText(QString(150, u'a'));
  // Text set from code is cut as well, from 150 characters to 100.
  QCOMPARE(form->Edit1->text().size(), 100);
}

void TestFeedback::memoLimitCountsALineBreakAsTheTwoCharactersSent_data() {
  QTest::addColumn<int>("before");  // characters in the memo before the paste
  QTest::addColumn<QString>("pasted");
  QTest::addColumn<QString>("kept");  // what stays of the paste
  // A break needs two places, and 9999 + 2 is over 10000.
  QTest::newRow("a break does not fit in the last place") << 9999 << "\n"
                                                          << "";
  QTest::newRow("a break fills the last two places") << 9998 << "\n"
                                                     << "\n";
  // Ten places are free, and four letters and three breaks take 4 + 3 * 2 = 10. The fourth break
  // no longer fits, and the "e" after it goes too.
  QTest::newRow("each break counts twice") << 9990 << "a\nb\nc\nd\ne"
                                           << "a\nb\nc\nd";
  // After the "a" one place is left. The "b" would fit into it, but keeping it without the break
  // would join two lines.
  QTest::newRow("a break that does not fit goes with what follows") << 9998 << "a\nb"
                                                                    << "a";
  // The emoji takes two UTF-16 units and one place is left; half of it would not be a valid
  // character.
  QTest::newRow("a surrogate pair is never split") << 9998 << QStringLiteral("a\U0001F600") << "a";
}

void TestFeedback::memoLimitCountsALineBreakAsTheTwoCharactersSent() {
  QFETCH(int, before);
  QFETCH(QString, pasted);
  QFETCH(QString, kept);
  TFeedbackForm* form = Open();
  const QString start(before, u'x');
  form->Memo1->insertPlainText(start);
  form->Memo1->insertPlainText(pasted);
  QCOMPARE(form->Memo1->toPlainText(), start + kept);
}

void TestFeedback::choiceSelection() {
  TFeedbackForm* form = Open();
  const QPalette colors = QApplication::palette();
  const QColor face = colors.color(QPalette::Button);
  const QColor highlight = colors.color(QPalette::Highlight);

  // The first click selects one panel and leaves the other as it was; the later steps start from
  // this state.
  QTest::mouseClick(form->Panel4, Qt::LeftButton);
  QCOMPARE(form->Panel4->Color(), highlight);
  QCOMPARE(form->Panel4->Caption->palette().color(QPalette::WindowText),
           colors.color(QPalette::HighlightedText));
  QCOMPARE(form->Panel4->frameShadow(), QFrame::Sunken);
  QCOMPARE(form->Panel5->Color(), face);

  // Clicking the selected one again, on its picture, changes nothing.
  QTest::mouseClick(form->Image1, Qt::LeftButton);
  QCOMPARE(form->Panel4->Color(), highlight);
  QCOMPARE(form->Panel5->Color(), face);

  // The selection moves to the other panel, through its picture.
  QTest::mouseClick(form->Image2, Qt::LeftButton);
  QCOMPARE(form->Panel5->Color(), highlight);
  QCOMPARE(form->Panel5->frameShadow(), QFrame::Sunken);
  QCOMPARE(form->Panel4->Color(), face);
  QCOMPARE(form->Panel4->Caption->palette().color(QPalette::WindowText),
           colors.color(QPalette::WindowText));
  QCOMPARE(form->Panel4->frameShadow(), QFrame::Raised);

  // It is never removed; the right button selects nothing.
  QTest::mouseClick(form->Panel5, Qt::LeftButton);
  // The right button is tried on the panel that is not selected, where an effect would show.
  QTest::mouseClick(form->Panel4, Qt::RightButton);
  QCOMPARE(form->Panel5->Color(), highlight);
  QCOMPARE(form->Panel4->Color(), face);
}

void TestFeedback::escapeClosesWithoutSending_data() {
  QTest::addColumn<QString>("control");
  QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
  QTest::newRow("memo") << "Memo1" << Qt::KeyboardModifiers();
  QTest::newRow("memo with Shift") << "Memo1" << Qt::KeyboardModifiers(Qt::ShiftModifier);
  QTest::newRow("address") << "Edit1" << Qt::KeyboardModifiers();
  QTest::newRow("address with Ctrl") << "Edit1" << Qt::KeyboardModifiers(Qt::ControlModifier);
  QTest::newRow("Send button") << "BitBtn1" << Qt::KeyboardModifiers();
  QTest::newRow("Send button with Alt") << "BitBtn1" << Qt::KeyboardModifiers(Qt::AltModifier);
}

void TestFeedback::escapeClosesWithoutSending() {
  QFETCH(QString, control);
  QFETCH(Qt::KeyboardModifiers, modifiers);
  TFeedbackForm* form = Open();
  // The form is filled in completely, so Escape is pressed when there is something that could be
  // sent.
  QTest::mouseClick(form->Panel4, Qt::LeftButton);
  form->Memo1->setPlainText(QStringLiteral("words"));
  form->Edit1->setText(QStringLiteral("a@b.c"));
  QTest::keyClick(form->findChild<QWidget*>(control), Qt::Key_Escape, modifiers);
  QTRY_VERIFY(form_.isNull());
  // Checked once the window is gone, when closing has had its chance to post something or show a
  // box.
  QVERIFY(NewRequests().isEmpty());
  QVERIFY(watcher_->boxes.isEmpty());
}

void TestFeedback::enterInTheMemoStartsANewLine() {
  TFeedbackForm* form = Open();
  QTest::keyClicks(form->Memo1, QStringLiteral("one"));
  // Send is the default button, so a Return that the memo did not keep for itself could press it.
  QTest::keyClick(form->Memo1, Qt::Key_Return);
  QTest::keyClicks(form->Memo1, QStringLiteral("two"));
  QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("one\ntwo"));
  QVERIFY(NewRequests().isEmpty());
  QVERIFY(form->isVisible());
}

void TestFeedback::enterInTheAddressSends() {
  TFeedbackForm* form = Open();
  // With an empty memo and no choice there would be nothing to send, and Return would only beep.
  form->Memo1->setPlainText(QStringLiteral("fine"));
  QTest::keyClicks(form->Edit1, QStringLiteral("me@example.org"));
  QTest::keyClick(form->Edit1, Qt::Key_Return);
  QTRY_VERIFY(form_.isNull());
  QCOMPARE(NewRequests().size(), 1);
  // The address is the last field of the form, after the feedback text.
  QCOMPARE(DecodeForm(NewRequests()[0].body).last(), QStringLiteral("email=me@example.org"));
  QCOMPARE(watcher_->boxes.size(), 1);
  QCOMPARE(watcher_->boxes[0].caption, QStringLiteral("Success"));
}

// One press of Send with the window's content and the server's https reply:
// what was posted, which box came, whether the window closed.
void TestFeedback::send_data() {
  QTest::addColumn<int>("choice");
  QTest::addColumn<QString>("memo");
  QTest::addColumn<QString>("email");
  QTest::addColumn<QByteArray>("reply");
  QTest::addColumn<QStringList>("posted");  // the request lines; empty: nothing sent
  QTest::addColumn<QString>("caption");     // the box; empty: no box (the beep)
  QTest::addColumn<bool>("closed");

  // These three fields open each post in this order; the rows add what follows them.
  const QStringList head = {QStringLiteral("cmd=feedback"),
                            QStringLiteral("appname=QUILLON - Marvetta"),
                            QStringLiteral("version=2.2")};
  auto lines = [&](const QStringList& tail) { return head + tail; };
  const int none = int(Choice::kNone), like = int(Choice::kLike), dislike = int(Choice::kDislike);

  // The body is the label of the choice, one CR and the memo. The CR stays even when the memo is
  // empty.
  QTest::newRow("like with an empty memo is sent as the label and one CR")
      << like << ""
      << "" << QByteArray("OK") << lines({"feedback=I like it!\r"}) << "Success" << true;
  QTest::newRow("spaces and line breaks only, no choice: beep, nothing sent")
      << none << "  \n \n  "
      << "" << QByteArray("OK") << QStringList() << "" << false;
  // With the checks in the other order the bad address would bring up a box; the empty caption
  // shows that none came.
  QTest::newRow("nothing to send comes before the e-mail check")
      << none << " "
      << "not an address" << QByteArray("OK") << QStringList() << "" << false;
  QTest::newRow("dislike with a memo trimmed around its word")
      << dislike << "   slow  \n"
      << "" << QByteArray("OK") << lines({"feedback=I dislike it!\rslow"}) << "Success" << true;
  // With no choice made there is neither a label nor a leading CR. Each break goes out as two
  // characters, which is why the memo's limit counts it twice.
  QTest::newRow("memo line breaks travel as CR LF")
      << none << "first\nsecond"
      << "" << QByteArray("OK") << lines({"feedback=first\r\nsecond"}) << "Success" << true;
  QTest::newRow("an address of spaces counts as empty: no email line")
      << like << ""
      << "    " << QByteArray("OK") << lines({"feedback=I like it!\r"}) << "Success" << true;
  // The plus sign in the address also checks the encoding: sent as it is, it would decode to a
  // space.
  QTest::newRow("the address is sent trimmed")
      << like << "good"
      << "  john.doe+x@mail.example.org \t" << QByteArray("OK")
      << lines({"feedback=I like it!\rgood", "email=john.doe+x@mail.example.org"}) << "Success"
      << true;
  // The part after the @ has no dot, and the address is refused before anything is posted.
  QTest::newRow("an invalid address: box, nothing sent")
      << like << "good"
      << "john@localhost" << QByteArray("OK") << QStringList() << "Failure" << false;
  QTest::newRow("an address outside ASCII is invalid")
      << like << "good"
      << "jos\u00e9@example.org" << QByteArray("OK") << QStringList() << "Failure" << false;
  QTest::newRow("reply OK and a line break is delivered")
      << like << ""
      << "" << QByteArray("OK\r\n") << lines({"feedback=I like it!\r"}) << "Success" << true;
  // Line breaks around the word are ignored; the rows that follow show that the word itself must
  // match exactly, in upper case and with nothing else beside it.
  QTest::newRow("reply OK between blank lines is delivered")
      << like << ""
      << "" << QByteArray("\r\n\r\nOK\r\n\n") << lines({"feedback=I like it!\r"}) << "Success"
      << true;
  QTest::newRow("reply ok in lower case is not delivered")
      << like << ""
      << "" << QByteArray("ok") << lines({"feedback=I like it!\r"}) << "Failure" << false;
  QTest::newRow("reply OK with a full stop is not delivered")
      << like << ""
      << "" << QByteArray("OK.") << lines({"feedback=I like it!\r"}) << "Failure" << false;
  QTest::newRow("reply OK and a second line is not delivered")
      << like << ""
      << "" << QByteArray("OK\nmore") << lines({"feedback=I like it!\r"}) << "Failure" << false;
}

void TestFeedback::send() {
  QFETCH(int, choice);
  QFETCH(QString, memo);
  QFETCH(QString, email);
  QFETCH(QByteArray, reply);
  QFETCH(QStringList, posted);
  QFETCH(QString, caption);
  QFETCH(bool, closed);

  // Only the secure address answers; a plain attempt would get a 404.
  server_->setReplies({{.scheme = "https", .body = reply}});
  TFeedbackForm* form = Open();
  if (choice == int(Choice::kLike)) QTest::mouseClick(form->Panel4, Qt::LeftButton);
  if (choice == int(Choice::kDislike)) QTest::mouseClick(form->Panel5, Qt::LeftButton);
  form->Memo1->setPlainText(memo);
  form->Edit1->setText(email);

  // The post and its box are over when this click returns, so requests and boxes are read below
  // without waiting.
  QTest::mouseClick(form->BitBtn1, Qt::LeftButton);

  const QList<ReceivedRequest> requests = NewRequests();
  if (posted.isEmpty()) {
    QVERIFY(requests.isEmpty());
  } else {
    // One secure post, never repeated over http whatever it answered.
    QCOMPARE(Schemes(requests), QStringList{QStringLiteral("https")});
    QCOMPARE(requests[0].requestLine, QByteArray("POST /php/feedback.php HTTP/1.1"));
    // Comparing the whole list also catches an extra field, such as an empty email line.
    QCOMPARE(DecodeForm(requests[0].body), posted);
  }

  if (caption.isEmpty()) {
    QVERIFY(watcher_->boxes.isEmpty());
  } else {
    QCOMPARE(watcher_->boxes.size(), 1);
    const ModalWatcher::Box& box = watcher_->boxes[0];
    QCOMPARE(box.caption, caption);
    if (caption == QStringLiteral("Success")) {
      QCOMPARE(box.text, kSuccessText);
      QCOMPARE(box.icon, QMessageBox::Information);
    } else {
      // A Failure box with nothing posted can come only from the address check; once a post has
      // gone out, the general failure text is due.
      QCOMPARE(box.text,
               posted.isEmpty() ? QStringLiteral("Invalid e-mail address!") : kFailureText);
      QCOMPARE(box.icon, QMessageBox::Critical);
    }
  }

  if (closed) {
    // Only the closing is waited for, since the window's deletion needs the event loop.
    QTRY_VERIFY(form_.isNull());
  } else {
    QVERIFY(form->isVisible());
    // Trimming applies to what is sent: the memo and the address on the screen keep their spaces
    // and breaks.
    QCOMPARE(form->Memo1->toPlainText(), memo);
    QCOMPARE(form->Edit1->text(), email);
  }
}

void TestFeedback::httpsFailingFallsBackToHttpOnce() {
  // The secure connection is dropped without an answer, and that is what allows the second attempt
  // over http; its reply also ends in a line break, which must not matter.
  server_->setReplies({{.scheme = "https", .mode = "close"}, {.scheme = "http", .body = "OK\r\n"}});
  TFeedbackForm* form = Open();
  QTest::mouseClick(form->Panel5, Qt::LeftButton);
  form->Memo1->setPlainText(QStringLiteral("crashes"));
  QTest::mouseClick(form->BitBtn1, Qt::LeftButton);

  const QList<ReceivedRequest> requests = NewRequests();
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  QCOMPARE(Schemes(requests), (QStringList{QStringLiteral("https"), QStringLiteral("http")}));
  // The second attempt repeats the same bytes, so the feedback is not put together anew in
  // between.
  QCOMPARE(requests[1].body, requests[0].body);
  QCOMPARE(DecodeForm(requests[1].body).last(), QStringLiteral("feedback=I dislike it!\rcrashes"));
  QCOMPARE(watcher_->boxes.size(), 1);
  QCOMPARE(watcher_->boxes[0].caption, QStringLiteral("Success"));
  QTRY_VERIFY(form_.isNull());
}

void TestFeedback::bothAttemptsFailing() {
  // The secure attempt fails; the plain one gets an error status.
  server_->setReplies({{.scheme = "https", .mode = "close"},
                       {.scheme = "http", .status = "500 Internal Server Error", .body = "OK"}});
  TFeedbackForm* form = Open();
  QTest::mouseClick(form->Panel4, Qt::LeftButton);
  // The memo is empty here; a choice alone is enough to send.
  QTest::mouseClick(form->BitBtn1, Qt::LeftButton);

  QCOMPARE(Schemes(NewRequests()), (QStringList{QStringLiteral("https"), QStringLiteral("http")}));
  QCOMPARE(watcher_->boxes.size(), 1);
  // The http reply had the body OK, so this box shows that an error status counts for more than
  // the text.
  QCOMPARE(watcher_->boxes[0].caption, QStringLiteral("Failure"));
  QCOMPARE(watcher_->boxes[0].text, kFailureText);
  QCOMPARE(watcher_->boxes[0].icon, QMessageBox::Critical);
  QVERIFY(form->isVisible());
}

void TestFeedback::contentKeptAfterAFailure() {
  // An answer that is not OK still counts as an answer: the form reports a failure and does not
  // try http.
  server_->setReplies({{.scheme = "https", .body = "busy"}});
  TFeedbackForm* form = Open();
  QTest::mouseClick(form->Panel5, Qt::LeftButton);
  form->Memo1->setPlainText(QStringLiteral("It hangs."));
  form->Edit1->setText(QStringLiteral("a@b.c"));
  QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
  QCOMPARE(watcher_->boxes.size(), 1);
  QCOMPARE(watcher_->boxes[0].caption, QStringLiteral("Failure"));

  // Everything as entered, so the user can try again, and it goes through.
  const QColor highlight = QApplication::palette().color(QPalette::Highlight);
  QCOMPARE(form->Panel5->Color(), highlight);
  QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("It hangs."));
  QCOMPARE(form->Edit1->text(), QStringLiteral("a@b.c"));
  // Replaces the earlier reply, so the second press meets a server that accepts the feedback.
  server_->setReplies({{.scheme = "https", .body = "OK"}});
  QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
  // Two presses, two requests: neither press caused a second attempt.
  QCOMPARE(NewRequests().size(), 2);
  // Equal bodies show that the failure changed nothing in what the window sends.
  QCOMPARE(NewRequests()[1].body, NewRequests()[0].body);
  QCOMPARE(watcher_->boxes.size(), 2);
  // The watcher keeps the box of the first press at index 0, so the new one is at index 1.
  QCOMPARE(watcher_->boxes[1].caption, QStringLiteral("Success"));
  QTRY_VERIFY(form_.isNull());
}

QTEST_MAIN(TestFeedback)
#include "tst_feedback.moc"
