// The configuration file's lines after the door's four, handed to the game
// one at a time (each without its line end). Plain strings, not a stream: a
// stream would set up the C++ locale machinery on every start for a few
// short lines.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace door {

class ConfigLines {
 public:
  void Assign(std::vector<std::string> lines) {
    lines_ = std::move(lines);
    next_ = 0;
  }
  // The next line, or nothing once they are all read.
  std::optional<std::string> Next() {
    if (next_ >= lines_.size()) return std::nullopt;
    return lines_[next_++];
  }
  void Clear() { Assign({}); }

 private:
  std::vector<std::string> lines_;
  size_t next_ = 0;
};

}  // namespace door
