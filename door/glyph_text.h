// Code page 437 text as UTF-8 glyphs, for pages read outside a terminal.
#pragma once

#include <string>
#include <string_view>

namespace door {

// Every byte of a code page 437 text as its glyph in UTF-8, control bytes
// too (3 is the heart, 27 an arrow).
std::string Cp437Glyphs(std::string_view text);

}  // namespace door
