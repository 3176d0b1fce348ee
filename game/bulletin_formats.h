// The bulletin's forms beyond the "@X" colour file: the same colour lines as
// an ANSI escape file (.ans) and a standings table as an HTML page.
#pragma once

#include <string>
#include <vector>

namespace game {

// A player's (or a board's) name as it stands in an "@X" colour line, in the
// colour `code` ("@X0C") the line gives it. PCBoard, and every BBS that
// shows such a file, would read "@X4F" in a name as a colour and "@CITY@" as
// the reader's own city, so each "@" of the name is followed by `code`
// again: the "@" no longer opens a code or a macro, and the colour stays.
// "A@X4F" becomes "A@@X0CX4F"; a name without "@" is unchanged. The door's
// fixed texts never hold "@@X", so ShowColourLine and EscapeBulletin know
// such a "@" for a name's own.
std::string ColourLineName(const std::string& name, const std::string& code);

// The colour lines (code page 437 text with "@X" codes) as an .ans file, as
// Synchronet, Mystic and ENiGMA show one: every "@X" and two hexadecimal
// digits (background, foreground) becomes the SGR sequence the door sends an
// ANSI caller for that colour (a background above 7 adds blink); any other
// text is copied as it stands, except the bytes a terminal acts on (NUL,
// BEL, BS, TAB, LF, FF, CR, ESC), which become blanks so that no name can
// move the cursor or start a sequence on the reader's screen. Each line ends
// with CR LF; the file ends with ESC[0m so the BBS's next text starts in its
// own colours. A name's "@" (see ColourLineName) is an "@" and the colour
// after it is its own already.
std::string EscapeBulletin(const std::vector<std::string>& colour_lines);

// A standings page: code page 437 texts, turned into UTF-8 (every byte as
// its glyph) and escaped for HTML by HtmlBulletinPage.
struct HtmlBulletin {
  std::string title;                  // <title> and the heading
  std::string subtitle;               // under the heading (the month)
  std::string highlight_label;        // e.g. "Last month's champion"
  std::string highlight;              // e.g. the champion's name
  std::string highlight_detail;       // after it, e.g. "with 1234 points"
  std::vector<std::string> headings;  // one per column
  std::vector<bool> numeric;          // per column: right-aligned figures
  std::vector<std::vector<std::string>> rows;
  std::string footer;  // a last line, e.g. when it was written
};

// A self-contained page: UTF-8, no script, no outside resource (its style
// is inline and a Content-Security-Policy forbids loading anything), laid
// out to fit a phone's width. LF line ends.
std::string HtmlBulletinPage(const HtmlBulletin& page);

}  // namespace game
