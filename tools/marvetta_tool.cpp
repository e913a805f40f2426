// The command dispatch of marvetta-tool; the commands are in the
// marvetta_tool_*.cpp files beside this one.
#include "marvetta_tool.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <exception>
#include <string>

#include "core/browse/lineindex.h"
#include "core/browse/logfile.h"
#include "core/search/regex.h"

namespace {

// Finds the command named by the first argument in a table, runs it with the arguments after the
// name, and turns its result or exception into the exit status. The commands' files fill the table
// through RegisterToolCommand while statics are initialised, before main; being a function's
// static, it is built at its first use, whichever file comes first. The other functions are
// helpers for the commands: they parse options, open input, choose an encoding and tell of damage.
std::vector<ToolCommand>& Commands() {
  static std::vector<ToolCommand> commands;
  return commands;
}

// Every command's usage, in the order of their names, to `out`.
void PrintUsage(std::FILE* out) {
  std::fprintf(out, "usage:\n");
  // Sorts a copy, because the order of registration depends on how the files' statics happen to be
  // initialised.
  std::vector<ToolCommand> sorted = Commands();
  std::sort(sorted.begin(), sorted.end(),
            [](const ToolCommand& a, const ToolCommand& b) { return a.name < b.name; });
  for (const ToolCommand& command : sorted)
    std::fprintf(out, "  marvetta-tool %.*s %.*s\n", static_cast<int>(command.name.size()),
                 command.name.data(), static_cast<int>(command.usage.size()), command.usage.data());
  std::fprintf(out, "  marvetta-tool --help | --version\n");
}

int Usage() {
  PrintUsage(stderr);
  return 2;
}

}  // namespace

bool RegisterToolCommand(const ToolCommand& command) {
  // Names are not compared here: of two commands with one name, main would run the first
  // registered.
  Commands().push_back(command);
  return true;
}

long long ParseCount(const std::string& text, const char* what) {
  long long value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that does not fit, so "12x" is caught by the end
  // check; an empty text, a leading space or plus, and a number too large for 64 bits set ec. "-5"
  // parses and falls to the last test.
  if (ec != std::errc() || end != text.data() + text.size() || value < 0)
    throw UsageError(std::string(what) + " is not a number from 0 up: \"" + text + "\"");
  return value;
}

marvetta::ProgressReport StderrPercent::Report() {
  // The report holds this object's address, so the object must outlive it. As shown_ starts at -1,
  // the first call prints even 0%; later calls with the same percentage print nothing.
  return [this](std::uint64_t done, std::uint64_t total) {
    const int percent = marvetta::Percent(done, total);
    if (percent == shown_) return;
    shown_ = percent;
    std::fprintf(stderr, "\r%3d%%", percent);
    std::fflush(stderr);
  };
}

void StderrPercent::Finish() { std::fprintf(stderr, "\r100%%\n"); }

bool TakeTextOption(const ToolArguments& arguments, std::size_t& i, TextOptions& options) {
  if (arguments[i] == "--case-sensitive") {
    options.case_sensitive = true;
    return true;
  }
  if (arguments[i] != "--encoding") return false;
  if (i + 1 >= arguments.size()) throw UsageError("--encoding needs a value");
  // Leaves i on the value, not past it, so the caller's loop steps on as after any option: with
  // --encoding at 3, i ends at 4.
  const std::string& name = arguments[++i];
  marvetta::Encoding encoding;
  if (!marvetta::ParseEncodingName(name, encoding))
    throw UsageError("unknown encoding \"" + name + "\"");
  options.encoding = encoding;
  return true;
}

int ReportDamage(const marvetta::LineIndex& index, const marvetta::LogFiles& files) {
  const std::optional<std::string> damage = marvetta::DamageText(index, files.Size());
  if (!damage) return 0;
  std::fprintf(stderr, "%s\n", damage->c_str());
  return kDamagedStatus;
}

int ReportSearchDamage(const marvetta::SearchOutcome& outcome, const marvetta::LogFiles& files) {
  std::shared_ptr<const marvetta::ArchiveIndex> archive = outcome.archive;
  if (!archive) archive = marvetta::BytesOf(files).archive;
  // Text without checkpoints or read whole ends here, which spares the pass over the files that
  // BuildLineIndex makes.
  if (!archive || archive->end() == marvetta::ArchiveEnd::kWhole) return 0;
  return ReportDamage(marvetta::BuildLineIndex(files), files);
}

marvetta::Encoding EncodingToRead(const TextOptions& options, const marvetta::LogFiles& files) {
  // An encoding asked for wins over the file's mark, which is then not looked at.
  if (options.encoding) return *options.encoding;
  switch (marvetta::EncodingOfFile(marvetta::ReadsOf(files))) {
    case marvetta::LineEncoding::kUtf16LE:
      return marvetta::Encoding::Utf16LE;
    case marvetta::LineEncoding::kUtf16BE:
      return marvetta::Encoding::Utf16BE;
    case marvetta::LineEncoding::kBytes:
      break;
  }
  return marvetta::Encoding::Default;
}

marvetta::platform::ReadOnlyFile OpenInput(const std::string& path) {
  // Only the exact name "-" means standard input; a file of that name can be given as "./-".
  if (path == kStandardInput) return marvetta::platform::ReadOnlyFile::OfStandardInput();
  return marvetta::OpenLogFile(path);
}

marvetta::LogFiles OpenInputs(const std::vector<std::string>& paths) {
  if (paths.empty()) throw UsageError("no file named");
  std::vector<marvetta::platform::ReadOnlyFile> files;
  for (const std::string& path : paths) files.push_back(OpenInput(path));
  return marvetta::LogFiles(std::move(files));
}

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string name = argv[1];
  if (name == "--help" || name == "-h") {
    PrintUsage(stdout);
    return 0;
  }
  if (name == "--version") {
    std::printf("marvetta-tool %s\n", MARVETTA_VERSION);
    return 0;
  }
  auto command = std::find_if(Commands().begin(), Commands().end(),
                              [&](const ToolCommand& c) { return c.name == name; });
  if (command == Commands().end()) {
    std::fprintf(stderr, "marvetta-tool: unknown command \"%s\"\n", name.c_str());
    return Usage();
  }
  try {
    // argc is at least 2 here, so a command without arguments gets an empty list.
    int status = command->run(ToolArguments(argv + 2, argv + argc));
    // Output may still be in the buffer, so a full disk can show only at this flush; ferror also
    // tells of a write that failed earlier. Either replaces the command's own status with 1.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      std::fprintf(stderr, "marvetta-tool: cannot write the output\n");
      return 1;
    }
    return status;
  } catch (const UsageError& e) {
    // UsageError is itself a std::exception, so its handler must stay ahead of the general one, or
    // wrong arguments would exit with 1 and no usage.
    std::fprintf(stderr, "marvetta-tool: %s\nusage: marvetta-tool %.*s %.*s\n", e.what(),
                 static_cast<int>(command->name.size()), command->name.data(),
                 static_cast<int>(command->usage.size()), command->usage.data());
    return 2;
  } catch (const marvetta::RegexError& e) {
    // A --regex pattern that does not compile, told as PCRE2 tells it.
    std::fprintf(stderr, "%s\n", e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "marvetta-tool: %s\n", e.what());
    return 1;
  }
}
