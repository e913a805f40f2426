/*
 * Holds reads made on other threads until a test lets them through. The constructor installs
 * HoldRead as the platform's read hook, and each held read waits there for a permit or an open
 * gate. One GateState serves the hook and every ReadGate, so a second gate would reset the counts
 * of the first.
 */
#include "readgate.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/platform.h"

namespace {

struct GateState {
  std::mutex mutex;
  std::condition_variable changed;
  std::thread::id test_thread;
  int permits = 0;
  bool open = false;
  int waiting = 0;
  int passed = 0;
};

GateState& State() {
  static GateState state;
  return state;
}

void HoldRead() {
  GateState& gate = State();
  // The thread that built the gate also grants the permits, so holding it here would deadlock.
  if (std::this_thread::get_id() == gate.test_thread) return;
  std::unique_lock<std::mutex> lock(gate.mutex);
  ++gate.waiting;
  gate.changed.notify_all();
  gate.changed.wait(lock, [&] { return gate.open || gate.permits > 0; });
  // With three reads waiting, Allow(2) leaves permits 0, waiting 1 and passed 2; an open gate uses
  // up no permits.
  if (!gate.open) --gate.permits;
  --gate.waiting;
  ++gate.passed;
}

}  // namespace

ReadGate::ReadGate() {
  GateState& gate = State();
  {
    std::lock_guard<std::mutex> lock(gate.mutex);
    gate.test_thread = std::this_thread::get_id();
    gate.permits = 0;
    gate.open = false;
    gate.waiting = 0;
    gate.passed = 0;
  }
  marvetta::platform::SetReadHook(HoldRead);
}

ReadGate::~ReadGate() {
  // Releases the reads still waiting, which removing the hook alone would not wake.
  Open();
  marvetta::platform::SetReadHook(nullptr);
}

void ReadGate::Allow(int reads) {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().permits += reads;
  State().changed.notify_all();
}

void ReadGate::Open() {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().open = true;
  State().changed.notify_all();
}

int ReadGate::waiting() const {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().waiting;
}

int ReadGate::passed() const {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().passed;
}
