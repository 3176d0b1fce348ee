// Replacing a file that the program waiting for ours to end reads back at
// once (a drop file going back to the BBS): atomic, but never flushed.
#pragma once

#include <string>

namespace platform {

enum class Replaced {
  kDone,
  kGone,    // no regular file has that name (any more): nothing was changed
  kFailed,  // the new file could not be made beside the old one, which is untouched
};

// Replaces the regular file `name` names (found as ResolvePath finds it; a
// link is followed to the file it names) with `bytes`. The new
// file is written as TemporaryPathFor(file) with the old file's mode and
// group, exchanged with the old file, which is then removed: readers see the
// old file or the new one whole. Nothing is flushed to the disk, and unlike
// a rename over the old file the exchange does not make ext4 write the new
// data out at once (auto_da_alloc), which held up the door's end for a disk
// write. A file system that cannot exchange gets the rename.
Replaced ReplaceUnflushed(const std::string& name, const std::string& bytes);

// True when `name` (found as ResolvePath finds it) is a regular file or a
// link to one.
bool IsRegularFile(const std::string& name);

}  // namespace platform
