// Holds back the reads of files made by threads other than the test's own
// (the window's work beside it), one permit per read, as a slow disk would:
// the test lets reads through when it chooses, so what the window shows
// meanwhile is known without sleeping. Reads on the test's thread pass.
// One gate at a time; the destructor opens it and removes it.
#pragma once

class ReadGate {
 public:
  ReadGate();
  ~ReadGate();
  ReadGate(const ReadGate&) = delete;
  ReadGate& operator=(const ReadGate&) = delete;

  void Allow(int reads);  // lets that many more reads through
  void Open();            // lets every read through from now on
  int waiting() const;    // reads held back now
  int passed() const;     // reads let through so far
};
