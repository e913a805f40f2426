/*
 * Writes results to a file or puts rows on the clipboard, at once when the work is small and
 * through a job when it is large. Save and Copy first call Abandon, so the end of the job before
 * has run before a new one begins. Begin records the job and the panel's text; the job's
 * `onFinished` calls End, which undoes that, and only then looks at the outcome. The commit and
 * the clipboard write happen there, after the test for a stop.
 */
#include "app/session/outputrunner.h"

#include <QClipboard>
#include <QGuiApplication>

#include "app/common/busycursor.h"
#include "app/session/savejob.h"
#include "app/session/sessionstatus.h"
#include "core/search/resultsfile.h"

namespace {

// Up to these the work takes a few milliseconds and is done at once.
constexpr qint64 kCopyAtOnceRows = 10'000;
constexpr std::uint64_t kSaveAtOnceBytes = std::uint64_t{1} << 20;

}  // namespace

OutputRunner::OutputRunner(SessionStatus& status, QObject* parent)
    : QObject(parent), status_(status) {}

void OutputRunner::Save(const marvetta::ResultStore& lines, const std::string& path) {
  Abandon();
  // Two bytes a line are added for its CR LF: 1,000 lines with 500,000 bytes of text come to
  // 502,000, below the limit of 1,048,576, and are written at once.
  if (lines.text_bytes() + 2 * lines.size() <= kSaveAtOnceBytes) {
    BusyCursor busy;
    return marvetta::WriteResultsFile(lines, path);
  }
  auto* job = new SaveJob(lines, path, this);
  job->onFinished = [this, job](const SaveJob::End& end) {
    // Stopped, or failed, the chosen file stays as it was; a working file
    // goes with `end`.
    if (End(job) || end.stopped) return;
    if (!end.error.isEmpty()) return emit saveFailed(end.error);
    try {
      end.file->Commit();
    } catch (const std::exception& e) {
      emit saveFailed(QString::fromStdString(e.what()));
    }
  };
  Begin(job, QStringLiteral("Saving..."));
  job->Start();
}

void OutputRunner::Copy(const RowRanges& ranges, RowTextReader read) {
  Abandon();
  if (RowCount(ranges) <= kCopyAtOnceRows) {
    QGuiApplication::clipboard()->setText(CopyText(ranges, read));
    return;
  }
  auto* job = new CopyJob(ranges, std::move(read), this);
  job->onFinished = [this, job](const CopyJob::End& end) {
    if (End(job) || end.stopped) return;  // the clipboard stays as it was
    if (!end.error.isEmpty()) return emit copyFailed(end.error);
    QGuiApplication::clipboard()->setText(end.text);
  };
  Begin(job, QStringLiteral("Copying..."));
  job->Start();
}

void OutputRunner::Begin(BackgroundJob* job, const QString& caption) {
  running_ = job;
  stopped_ = false;
  // Read before the caption goes in, as End puts this text back.
  panel_before_ = status_.text(0);
  status_.beginBusy();
  status_.setText(0, caption);
  job->onProgress = [this, caption](int percent) {
    status_.setText(0, caption + QStringLiteral(" %1%").arg(percent));
  };
}

// The flag set by Stop is returned besides the job's own `stopped`, as a stop may come after the
// work is done but before its end is delivered.
bool OutputRunner::End(BackgroundJob* job) {
  job->deleteLater();
  running_ = nullptr;
  status_.endBusy();
  status_.setText(0, panel_before_);
  emit finished();
  return stopped_;
}

void OutputRunner::Stop() {
  if (!running_) return;
  stopped_ = true;
  running_->Stop();
}

void OutputRunner::Abandon() {
  if (!running_) return;
  Stop();
  running_->Finish();  // its end runs now, as a stop
}
