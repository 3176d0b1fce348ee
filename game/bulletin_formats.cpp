// The .ans and HTML forms of a bulletin: "@X" colour lines turned into SGR
// sequences, and a standings table written as a self-contained web page.
#include "game/bulletin_formats.h"

#include <algorithm>
#include <string_view>

#include "door/door.h"
#include "door/glyph_text.h"
#include "door/writer.h"

namespace game {

namespace {

// Both cases count, since colour codes may be written as 0C or 0c. The -1 for any other character
// lets EscapeBulletin leave a malformed code in the text.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The SGR for a PC attribute, the same the door sends an ANSI caller; a
// background above 7 is the PC's blink bit.
std::string Sgr(int background, int foreground) {
  std::string sgr = door::Writer::AnsiColor(foreground, background & 7);
  // The blink parameter goes in just before the last character, so this relies on AnsiColor
  // returning a non-empty sequence with a one-letter ending: one that ends in "44m" would end in
  // "44;5m". Background 12 gives colour 4 (12 & 7) plus blink.
  if (background > 7) sgr.insert(sgr.size() - 1, ";5");
  return sgr;
}

bool ActedOnByTerminals(unsigned char b) {
  return b == 0 || b == 7 || b == 8 || b == 9 || b == 10 || b == 12 || b == 13 || b == 27;
}

// Glyphs are made first and escaped after. The bytes of a multi-byte UTF-8 glyph are all 0x80 or
// above, so none is mistaken for one of the five ASCII characters below. One pass over the input
// means the "&" of an entity just written is not escaped again.
void AppendEscaped(std::string& out, std::string_view cp437) {
  for (char c : door::Cp437Glyphs(cp437)) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
}

std::string Escaped(std::string_view cp437) {
  std::string out;
  AppendEscaped(out, cp437);
  return out;
}

// The bulletin's colours on a black page: the frame green, the heading light
// cyan, the highlight light red, the column headings light magenta, and the
// columns in the colours of the colour bulletin's standings.
constexpr std::string_view kStyle = R"(:root{color-scheme:dark}
*{box-sizing:border-box}
body{margin:0;background:#000;color:#aaa;font:16px/1.4 system-ui,-apple-system,"Segoe UI",Roboto,"DejaVu Sans",sans-serif}
main{max-width:46rem;margin:0 auto;padding:1rem .5rem}
h1{margin:0;color:#55ffff;font:bold 1.8rem/1.2 "DejaVu Sans Mono",Menlo,Consolas,monospace;letter-spacing:.1em;text-align:center}
.sub{margin:.2rem 0 1rem;color:#00aa00;text-align:center}
.highlight{margin:0 0 1rem;padding:.6rem;border:2px solid #00aa00;text-align:center}
.highlight strong{color:#ff5555}
.wrap{overflow-x:auto}
table{width:100%;border-collapse:collapse;border:2px solid #00aa00;font-size:clamp(.7rem,3.3vw,1rem)}
th,td{padding:.35em .3em;border:1px solid #00aa00}
th{color:#ff55ff;font-weight:bold;text-align:left;vertical-align:bottom}
td{white-space:nowrap}
td:first-child{white-space:normal;overflow-wrap:anywhere}
.n{text-align:right;font-variant-numeric:tabular-nums}
td:nth-child(1){color:#ff5555}
td:nth-child(2){color:#55ffff}
td:nth-child(3){color:#fff}
td:nth-child(4){color:#ff55ff}
td:nth-child(5){color:#55ff55}
.foot{margin:1rem 0 0;font-size:.8rem;text-align:center}
)";

}  // namespace

std::string ColourLineName(const std::string& name, const std::string& code) {
  std::string out;
  // The loop walks `name` and not `out`, so the "@" inside an added `code` is not itself followed
  // by another.
  for (char c : name) {
    out += c;
    if (c == '@') out += code;
  }
  return out;
}

std::string EscapeBulletin(const std::vector<std::string>& colour_lines) {
  std::string out;
  for (const std::string& line : colour_lines) {
    for (size_t i = 0; i < line.size(); ++i) {
      if (line.compare(i, 3, "@@X") == 0) {  // a name's "@", its colour restated
        out += '@';
        // Steps over the four bytes of the restated code ("@X0C") after the name's "@", while the
        // loop's ++i takes the "@" itself. "A@@X0CX4F" thus gives "A@X4F", with the X4F as plain
        // text. The minimum keeps i within a line that is cut short.
        i += std::min<size_t>(4, line.size() - 1 - i);
        continue;
      }
      // Both digits must lie inside the line. "@X1F" gives background 1 and foreground 15; with a
      // digit that is not hexadecimal, the "@" is copied as text and the scan goes on at the next
      // byte.
      if (line.compare(i, 2, "@X") == 0 && i + 3 < line.size()) {
        int background = HexValue(line[i + 2]), foreground = HexValue(line[i + 3]);
        if (background >= 0 && foreground >= 0) {
          out += Sgr(background, foreground);
          i += 3;
          continue;
        }
      }
      auto b = static_cast<unsigned char>(line[i]);
      // One blank for one byte keeps the columns aligned. Only the line's own bytes are tested
      // here, so the ESC that Sgr adds is kept.
      out += ActedOnByTerminals(b) ? ' ' : line[i];
    }
    out += "\r\n";
  }
  out += "\x1b[0m";
  return out;
}

// Every text from `page` must pass through Escaped; only the fixed markup and kStyle are added
// raw.
std::string HtmlBulletinPage(const HtmlBulletin& page) {
  std::string out;
  out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  // 'unsafe-inline' is needed for styles because default-src 'none' would otherwise block the
  // page's own style element.
  out +=
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "style-src 'unsafe-inline'\">\n";
  out += "<title>" + Escaped(page.title);
  if (!page.subtitle.empty()) out += " - " + Escaped(page.subtitle);
  out += "</title>\n<style>\n";
  out += kStyle;
  out += "</style>\n</head>\n<body>\n<main>\n";
  out += "<h1>" + Escaped(page.title) + "</h1>\n";
  if (!page.subtitle.empty()) out += "<p class=\"sub\">" + Escaped(page.subtitle) + "</p>\n";
  // A detail without a label or highlight shows nothing.
  if (!page.highlight_label.empty() || !page.highlight.empty()) {
    out += "<p class=\"highlight\">";
    if (!page.highlight_label.empty()) out += Escaped(page.highlight_label) + ": ";
    out += "<strong>" + Escaped(page.highlight) + "</strong>";
    if (!page.highlight_detail.empty()) out += " " + Escaped(page.highlight_detail);
    out += "</p>\n";
  }
  out += "<div class=\"wrap\"><table>\n<thead><tr>";
  for (size_t c = 0; c < page.headings.size(); ++c) {
    // `numeric` may be shorter than the headings; columns beyond its end are left-aligned.
    const bool numeric = c < page.numeric.size() && page.numeric[c];
    out += numeric ? "<th scope=\"col\" class=\"n\">" : "<th scope=\"col\">";
    out += Escaped(page.headings[c]) + "</th>";
  }
  out += "</tr></thead>\n<tbody>\n";
  for (const std::vector<std::string>& row : page.rows) {
    out += "<tr>";
    // A row gets as many cells as it holds, with no padding to the headings. The style colours
    // cells by position, so moving a column changes its colour, and columns after the fifth take
    // the body's grey.
    for (size_t c = 0; c < row.size(); ++c) {
      const bool numeric = c < page.numeric.size() && page.numeric[c];
      out += numeric ? "<td class=\"n\">" : "<td>";
      out += Escaped(row[c]) + "</td>";
    }
    out += "</tr>\n";
  }
  out += "</tbody>\n</table></div>\n";
  if (!page.footer.empty()) out += "<p class=\"foot\">" + Escaped(page.footer) + "</p>\n";
  out += "</main>\n</body>\n</html>\n";
  return out;
}

}  // namespace game
