// A local console for tests: keys are queued by the test, the screen stays
// in the LocalScreen buffer, bells and suspends are counted.
#pragma once

#include <deque>
#include <memory>
#include <string>

#include "drivers/local_console.h"

namespace testing_support {

class ScriptedConsole : public drivers::LocalConsole {
 public:
  // Shared with the test after the console is handed to the door.
  struct Script {
    std::deque<std::string> keys;  // each entry is one key ("a" or "\0\x44")
    int bells = 0, suspends = 0, resumes = 0, shows = 0;
    bool terminal = true;
  };
  explicit ScriptedConsole(std::shared_ptr<Script> script) : script_(std::move(script)) {}

  bool HasTerminal() const override { return script_->terminal; }
  int KeyFd() const override { return -1; }
  std::string ReadKey() override {
    if (script_->keys.empty()) return "";
    std::string k = script_->keys.front();
    script_->keys.pop_front();
    return k;
  }
  bool KeyWaiting() const override { return !script_->keys.empty(); }
  void Show(const drivers::LocalScreen&) override { ++script_->shows; }
  void Bell() override { ++script_->bells; }
  void Suspend() override { ++script_->suspends; }
  void Resume() override { ++script_->resumes; }
  void Shutdown() override {}

 private:
  std::shared_ptr<Script> script_;
};

// "\0" plus a scan code, as the console reports an extended key.
inline std::string ExtendedKey(int scan) {
  return std::string(1, '\0') + static_cast<char>(scan);
}

}  // namespace testing_support
