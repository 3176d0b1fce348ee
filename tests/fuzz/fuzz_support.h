// What the fuzz targets share: the entry point libFuzzer calls, a check that
// stops the run with a message (so a broken property counts as a finding in
// both the replay and the fuzzing builds), and the input cut into pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

#define FUZZ_CHECK(condition)                                                               \
  do {                                                                                      \
    if (!(condition)) {                                                                     \
      std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                         \
    }                                                                                       \
  } while (0)

namespace fuzzing {

// A directory of the target's own for the files an input needs, under the
// current one (fuzz.sh and the tests run each target in a directory of its
// own); made once and reused by every input and every restarted process,
// so that nothing piles up elsewhere.
inline const std::string& ScratchDir(const std::string& name) {
  static const std::string dir = [&] {
    std::filesystem::path path = std::filesystem::absolute(name + ".scratch");
    std::filesystem::create_directories(path);
    return path.string();
  }();
  return dir;
}

// The input as bytes.
inline std::string_view BytesOf(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Takes leading bytes off the input as small numbers; an input that has run
// out gives 0.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : rest_(bytes) {}
  unsigned Byte() {
    if (rest_.empty()) return 0;
    auto b = static_cast<unsigned char>(rest_.front());
    rest_.remove_prefix(1);
    return b;
  }
  // Everything up to the first `separator` (taken off with it), or all.
  std::string_view Until(char separator) {
    size_t at = rest_.find(separator);
    std::string_view piece = rest_.substr(0, at);
    rest_.remove_prefix(at == std::string_view::npos ? rest_.size() : at + 1);
    return piece;
  }
  std::string_view Rest() const { return rest_; }

 private:
  std::string_view rest_;
};

}  // namespace fuzzing
