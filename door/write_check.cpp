// The checks of the door's own files, in words a sysop can act on.
#include "door/write_check.h"

#include <cerrno>

#include "platform/access.h"
#include "platform/files.h"
#include "platform/spool.h"
#include "text/text_helpers.h"

namespace door {

using text::DirectoryOf;
using text::LeafOf;

namespace {

// "(Permission denied; owned by bbs:bbs, mode 0755)".
std::string Why(int error, const std::string& path) {
  // The owner part may come back empty; the brackets then hold the system's reason alone, without
  // the "; ".
  std::string owner = platform::OwnerAndMode(path);
  return "(" + platform::ErrorText(error) + (owner.empty() ? "" : "; " + owner) + ")";
}

// The directory's problem, or empty: missing, or no file can be made and
// renamed over `leaf` there.
std::string DirectoryProblem(const std::string& path, const std::string& what) {
  // Made absolute first, so the directory checked and the names in the message do not hang on
  // where the door was started.
  const std::string file = platform::AbsolutePath(path);
  const std::string dir = DirectoryOf(file);
  // Looked at before the trial below, so a missing directory gets its own advice; IsDirectory
  // gives no error number, so ENOENT is handed to Why directly.
  if (!platform::IsDirectory(dir))
    return what + " " + file + " cannot be written: its directory " + dir + " is missing " +
           Why(ENOENT, dir) + ": make the directory or correct the path";
  int error = platform::CreateAndReplaceError(dir, LeafOf(path));
  if (error == 0) return "";
  return what + " " + file + " cannot be written: no file can be made or replaced in " + dir + " " +
         Why(error, dir) + ": " + kRunAsOwner;
}

}  // namespace

std::vector<std::string> DataFileProblems(const std::string& data_path,
                                          const std::string& lock_path) {
  std::vector<std::string> problems;
  std::string dir_problem = DirectoryProblem(data_path, "the score file");
  if (!dir_problem.empty()) problems.push_back("Scores cannot be saved: " + dir_problem);
  int error = platform::OpenForWritingError(lock_path);
  // ENOENT passes: a lock file not made yet is no problem in itself. With the data directory
  // missing and the lock file inside it, only the directory's line is reported.
  if (error != 0 && error != ENOENT)
    problems.push_back("Scores cannot be saved: the lock file " +
                       platform::AbsolutePath(lock_path) + " cannot be opened for writing " +
                       Why(error, lock_path) + ": " + kRunAsOwner);
  return problems;
}

std::string WriteProblem(const std::string& path, const std::string& what) {
  std::string problem = DirectoryProblem(path, what);
  if (problem.empty()) return "";
  // Reached only when the directory check failed. A file that does not exist fails to open too, so
  // the directory's problem stands.
  if (platform::OpenForWritingError(path) == 0) return "";  // written in place
  return problem;
}

std::string ReadFailure(const std::string& path, const std::string& what) {
  // The reason comes as words, not an error number, so the message is put together here rather
  // than by Why.
  const std::string why = platform::ReadProblem(path, platform::kMaxReadBytes);
  if (why.empty()) return "";
  const std::string owner = platform::OwnerAndMode(path);
  return what + " " + platform::AbsolutePath(path) + " cannot be read (" + why +
         (owner.empty() ? "" : "; " + owner) +
         "): run the door as the BBS's user or give its group read and write access";
}

std::string AppendProblem(const std::string& path, const std::string& what) {
  int error = platform::OpenForWritingError(path);
  if (error == 0) return "";
  // The file itself is tried first, since appending replaces nothing: a writable log in a
  // read-only directory passes. Only a missing file makes the directory matter.
  if (error == ENOENT) return DirectoryProblem(path, what);
  return what + " " + platform::AbsolutePath(path) + " cannot be written " + Why(error, path) +
         ": " + kRunAsOwner;
}

}  // namespace door
