// Code page 437 text as UTF-8 glyphs for the door's and the game's web forms
// (the game reaches the glyph table through the door).
#include "door/glyph_text.h"

#include "drivers/cp437.h"

namespace door {

std::string Cp437Glyphs(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text)
    drivers::AppendUtf8(out, drivers::Cp437ToUnicode(static_cast<unsigned char>(ch)));
  return out;
}

}  // namespace door
