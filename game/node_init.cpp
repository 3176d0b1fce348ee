// cardix --init DIR.
#include "game/node_init.h"

#include <cstdio>

#include "platform/files.h"
#include "platform/new_files.h"

namespace game {
namespace {

// Needs a non-empty `dir`, since back() on an empty string is undefined; RunNodeInit turns an
// empty argument away first. Both "node1" and "node1/" give "node1/" before the name.
std::string Joined(const std::string& dir, std::string_view name) {
  return dir + (dir.back() == '/' ? "" : "/") + std::string(name);
}

// Relies on the slash that Joined has put in: with none, find_last_of gives npos and the whole
// path would come back as its own parent.
std::string ParentOf(const std::string& path) {
  return path.substr(0, path.find_last_of('/'));
}

// Returns the exit status 1 so that a caller can report and leave in one statement.
int Refuse(const std::string& line) {
  std::fprintf(stderr, "cardix --init: %s\n", line.c_str());
  return 1;
}

}  // namespace

int RunNodeInit(const std::vector<std::string>& args) {
  if (args.size() != 2 || args[1].empty()) {
    std::fprintf(stderr, "usage: cardix --init DIR   (makes DIR a node directory: %s)\n",
                 "a configuration and a sample drop file");
    return 1;
  }
  const std::string& dir = args[1];
  // Every file checked before any is written, so that a refusal leaves the
  // directory as it was.
  int taken = 0;
  for (const NodeSample& sample : NodeSamples()) {
    const std::string path = Joined(dir, sample.path);
    if (!platform::NameTaken(path)) continue;
    // The status is dropped here and the loop goes on, so one run names every file in the way.
    Refuse(path + " is there already: --init replaces nothing (move it away, or name a new " +
           "directory)");
    ++taken;
  }
  if (taken > 0) return 1;

  // Files written so far, in order. The undo removes these alone; directories made on the way
  // stay.
  std::vector<std::string> made;
  auto undo = [&made] {
    for (const std::string& path : made) platform::RemoveFile(path);
  };
  for (const NodeSample& sample : NodeSamples()) {
    const std::string path = Joined(dir, sample.path);
    const std::string parent = ParentOf(path);
    std::string error = platform::CreateDirectoryPath(parent);
    if (!error.empty()) {
      undo();
      return Refuse("cannot make the directory " + parent + ": " + error);
    }
    error = platform::CreateNewFile(path, std::string(sample.bytes));
    if (!error.empty()) {
      undo();
      return Refuse("cannot write " + path + ": " + error);
    }
    // Listed only once written, so the undo cannot remove a file that this run did not make.
    made.push_back(path);
  }

  std::string text = "cardix --init: made the node directory " + dir + ":\n";
  for (const std::string& path : made) text += "  " + path + "\n";
  text +=
      "Try it at this terminal:  cd " + dir +
      " && cardix cardix.cfg LOCAL\n"
      "For your BBS: put your board's name and yours on lines 2 to 4 of cardix.cfg, name the\n"
      "node's drop file on line 1, and start the door in this directory (see the sysop guide).\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

}  // namespace game
