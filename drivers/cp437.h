// Code page 437, the PC character set, and its Unicode glyphs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace drivers {

// The Unicode code point shown for a code page 437 byte. Bytes 1 to 31 and
// 127 are their glyphs (3 is the heart), 0 is a blank.
char32_t Cp437ToUnicode(unsigned char byte);

// The code page 437 byte for a code point, or -1 when it has none.
int UnicodeToCp437(char32_t code_point);

// The UTF-8 form of a code page 437 text. Bytes below 32 that a terminal acts
// on (BEL, BS, TAB, LF, FF, CR, ESC) are passed through as they are, so that
// control and escape sequences keep working; other bytes become glyphs.
std::string Cp437ToUtf8(std::string_view text);

// UTF-8 of one code point.
void AppendUtf8(std::string& out, char32_t code_point);

}  // namespace drivers
