/*
 * Signals go out only on a real change: a different panel text, or busy_ leaving or reaching zero.
 */
#include "app/session/sessionstatus.h"

void SessionStatus::setText(int panel, const QString& text) {
  if (texts_[panel] == text) return;
  texts_[panel] = text;
  emit changed(panel);
}

void SessionStatus::beginBusy() {
  if (busy_++ == 0) emit busyChanged(true);
}

void SessionStatus::endBusy() {
  if (busy_ > 0 && --busy_ == 0) emit busyChanged(false);
}
