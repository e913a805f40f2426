// A pipe standing in for the test process's standard input while it lives:
// Write and Close act on its writing end, as the program before
// `| marvetta -` does.
#pragma once

#include <QByteArray>
#include <thread>

class PipedInput {
 public:
  PipedInput();
  ~PipedInput();
  PipedInput(const PipedInput&) = delete;
  PipedInput& operator=(const PipedInput&) = delete;

  bool Valid() const { return writer_ >= 0 && saved_ >= 0; }
  // Writes all of `bytes` from a thread of its own, then closes: a pipe
  // holds only so much until its reader takes it.
  void WriteAndClose(const QByteArray& bytes);
  // Writes `bytes`, which must fit in the pipe.
  void Write(const QByteArray& bytes);
  void Close();

 private:
  int saved_ = -1;
  int writer_ = -1;
  std::thread writing_;
};
