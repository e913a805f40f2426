/*
 * Puts a pipe's reading end in place of descriptor 0 and keeps a duplicate of the former input,
 * which the destructor puts back after closing the writing end.
 */
#include "support/pipedinput.h"

#include <unistd.h>

#include <QTest>

PipedInput::PipedInput() {
  int ends[2];
  if (::pipe(ends) != 0) return;
  saved_ = ::dup(STDIN_FILENO);
  ::dup2(ends[0], STDIN_FILENO);
  ::close(ends[0]);
  writer_ = ends[1];
}

PipedInput::~PipedInput() {
  Close();
  ::dup2(saved_, STDIN_FILENO);
  ::close(saved_);
}

void PipedInput::WriteAndClose(const QByteArray& bytes) {
  writing_ = std::thread([this, bytes] {
    for (qsizetype at = 0; at < bytes.size();) {
      const ssize_t n = ::write(writer_, bytes.constData() + at, std::size_t(bytes.size() - at));
      if (n <= 0) break;
      at += n;
    }
    ::close(writer_);
  });
}

void PipedInput::Write(const QByteArray& bytes) {
  QCOMPARE(::write(writer_, bytes.constData(), std::size_t(bytes.size())), ssize_t(bytes.size()));
}

void PipedInput::Close() {
  // The thread closes the descriptor itself, so it is only joined. The -1 lets the destructor call
  // Close again.
  if (writing_.joinable())
    writing_.join();
  else if (writer_ >= 0)
    ::close(writer_);
  writer_ = -1;
}
