#include "core/search/resultsfile.h"

#include <memory>
#include <stdexcept>
#include <utility>

namespace marvetta {

namespace {

std::runtime_error CannotCreate(const std::string& path, const platform::SystemError& e) {
  return std::runtime_error("Cannot create file \"" + path + "\". " + e.what());
}

std::runtime_error StreamWriteError() { return std::runtime_error("Stream write error"); }

// A file of a new name beside `path`, made like it, or nothing when none
// can be made there (a folder one may not add to). Its name is set in
// `name`.
std::optional<platform::NewFile> CreateBeside(const std::string& path, std::string& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = path + ".saving" + (attempt == 0 ? std::string() : std::to_string(attempt));
    try {
      return platform::NewFile::CreateNew(name, path);
    } catch (const platform::SystemError&) {
      if (!platform::StatusOf(name)) return std::nullopt;  // not a name clash
    }
  }
  return std::nullopt;
}

}  // namespace

ResultsFile::ResultsFile(const std::string& path)
    : path_(path), target_(platform::FinalPath(path)) {
  // A regular file, or a new one, is written under a name of its own;
  // anything else (a device) in place. A file that could not be written in
  // place (read-only, in use) is not replaced either.
  const bool exists = platform::StatusOf(target_).has_value();
  if (exists && platform::IsRegularFile(target_)) {
    try {
      platform::CheckWritable(target_);
    } catch (const platform::SystemError& e) {
      throw CannotCreate(path_, e);
    }
  }
  if (!exists || platform::IsRegularFile(target_)) file_ = CreateBeside(target_, working_);
  if (file_) return;
  working_.clear();
  try {
    file_ = platform::NewFile::Create(path_);
  } catch (const platform::SystemError& e) {
    throw CannotCreate(path_, e);
  }
}

ResultsFile::~ResultsFile() { Discard(); }

void ResultsFile::Discard() noexcept {
  file_.reset();
  if (!working_.empty()) platform::RemoveFile(std::exchange(working_, std::string()));
}

bool ResultsFile::Write(const ResultStore& lines, std::stop_token stop,
                        const ProgressReport& progress) {
  ProgressMeter meter(progress, lines.size());
  // Written in pieces of about 1 MiB, so the text is never held twice; a
  // stop is seen between pieces.
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  std::string piece;
  piece.reserve(kPiece + 16);
  std::size_t in_piece = 0;  // lines in `piece`
  auto flush = [&] {
    file_->Write(piece.data(), piece.size());
    piece.clear();
    meter.Add(std::exchange(in_piece, 0));
  };
  try {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (piece.empty() && stop.stop_requested()) {
        Discard();
        return false;
      }
      // The system code page is UTF-8 here, which holds every character
      // but a lone surrogate.
      const std::string line = lines.line(i);
      if (line.size() >= kPiece && line.find('\xED') == std::string_view::npos) {
        flush();
        file_->Write(line.data(), line.size());
      } else {
        AppendUtf8Line(line, piece);
      }
      piece.append("\r\n");
      ++in_piece;
      if (piece.size() >= kPiece) flush();
    }
    flush();
    file_->Close();
  } catch (const platform::SystemError&) {
    Discard();
    throw StreamWriteError();
  }
  return true;
}

void ResultsFile::Commit() {
  file_.reset();
  if (working_.empty()) return;  // written in place, or nothing to give the name
  try {
    platform::ReplaceFile(working_, target_);
    working_.clear();
    return;
  } catch (const platform::SystemError&) {
    // The chosen file cannot be replaced, yet may be written (a file
    // mounted over a name, a folder that lets its files be written but not
    // replaced): it takes the text in place, as a shell's ">" would give it.
  }
  try {
    CopyInPlace();
  } catch (...) {
    Discard();
    throw;
  }
  Discard();
}

void ResultsFile::CopyInPlace() {
  platform::NewFile out = [this] {
    try {
      return platform::NewFile::Create(target_);
    } catch (const platform::SystemError& e) {
      throw CannotCreate(path_, e);
    }
  }();
  try {
    platform::ReadOnlyFile in = platform::ReadOnlyFile::Open(working_);
    constexpr std::size_t kBuffer = std::size_t{1} << 20;
    const auto buffer = std::make_unique_for_overwrite<char[]>(kBuffer);
    while (const std::size_t got = in.Read(buffer.get(), kBuffer)) out.Write(buffer.get(), got);
    out.Close();
  } catch (const platform::SystemError&) {
    throw StreamWriteError();
  }
}

void WriteResultsFile(const ResultStore& lines, const std::string& path) {
  ResultsFile file(path);
  file.Write(lines);  // a failure leaves the chosen file as it was
  file.Commit();
}

}  // namespace marvetta
