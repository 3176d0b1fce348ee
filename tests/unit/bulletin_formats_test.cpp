// The bulletin's .ans and web forms: colour codes to SGR sequences, what no
// name may do to a reader's terminal or page, and the page's own rules (no
// script, nothing fetched, optional parts left out).
#include "game/bulletin_formats.h"

#include <gtest/gtest.h>

namespace game {
namespace {

// Pins down the exact text that the bulletin's converters return, without touching a file.
// EscapeBulletin is run over a table of lines with colour codes, and ColourLineName over names
// whose "@" must come through that conversion as plain text. The page tests begin with the
// filled-in Page(), change the fields they are about and search the result of HtmlBulletinPage
// with Has.
TEST(EscapeBulletin, ColourCodesBecomeSgrSequences) {
  struct Case {
    const char* name;
    // Lines come without line ends. Each gets a CR LF, and the reset follows the last one, even
    // when there are no lines at all.
    std::vector<std::string> lines;
    // The first digit is the background, the second the foreground, in DOS colour order, where
    // blue is 1 and red 4; SGR has them the other way round. "@X1e" thus gives 44 for blue, and e
    // = 8 + 6 gives bright (1) and 33. In "@X8F" the 8 turns into blinking (5) on black (40).
    std::string want;
  } cases[] = {
      {"no lines", {}, "\x1b[0m"},
      {"green", {"@X02ab"}, "\x1b[0;32;40mab\r\n\x1b[0m"},
      {"bright on blue, lower-case digits", {"@X1e!"}, "\x1b[1;33;44m!\r\n\x1b[0m"},
      {"a background above 7 blinks", {"@X8F*"}, "\x1b[1;37;40;5m*\r\n\x1b[0m"},
      {"codes run on into the next line", {"@X0Cx", "y"}, "\x1b[1;31;40mx\r\ny\r\n\x1b[0m"},
      {"not a code: copied", {"@XZ1 @X0 @Y02"}, "@XZ1 @X0 @Y02\r\n\x1b[0m"},
      {"a code cut short at the end", {"a@X0"}, "a@X0\r\n\x1b[0m"},
      {"code page 437 kept", {"\xb3\x03\xda"}, "\xb3\x03\xda\r\n\x1b[0m"},
      // A name holding an escape sequence or a line end cannot act on the
      // reader's terminal.
      {"bytes terminals act on become blanks",
       {std::string("a\x1b[2J\r\n\f\b\t\ab\0c", 14)},
       "a [2J      b c\r\n\x1b[0m"},
      // A name's "@" (ColourLineName) is an "@"; what follows it is text.
      {"a name's @ is an @ and starts nothing",
       {"@X0CA@@X0CX4F @@X0CCITY@@X0C!"},
       "\x1b[1;31;40mA@X4F @CITY@!\r\n\x1b[0m"},
      {"a name's @ at the end of a line", {"@X0CBOB@@X0C"}, "\x1b[1;31;40mBOB@\r\n\x1b[0m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EscapeBulletin(c.lines), c.want);
  }
}

// The repeated colour keeps a name from forming a code: "@X4F" becomes "@@X0CX4F", which
// EscapeBulletin reads as an "@", then the colour already on, which sends nothing, then the plain
// text "X4F".
TEST(ColourLineName, EachAtIsFollowedByTheNamesColour) {
  const std::pair<std::string, std::string> cases[] = {
      {"JOHN   SMITH", "JOHN   SMITH"},
      {"", ""},
      {"@", "@@X0C"},
      {"@X4F", "@@X0CX4F"},
      {"@HOMEPHONE@ @CITY@", "@@X0CHOMEPHONE@@X0C @@X0CCITY@@X0C"},
      {"A@@B", "A@@X0C@@X0CB"},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(ColourLineName(name, "@X0C"), want) << name;
  EXPECT_EQ(ColourLineName("@CLS@", ""), "@CLS@");  // the plain form
}

// Every optional part is filled in, so a test can clear or replace just what it is about.
HtmlBulletin Page() {
  HtmlBulletin p;
  p.title = "CARDIX";
  p.subtitle = "Standings for June 2024";
  p.highlight_label = "Last month's champion";
  p.highlight = "Zed";
  p.highlight_detail = "with 5 points";
  p.headings = {"Players Name", "Scores"};
  // Goes by column along with headings: the second column's cells and heading get the class "n".
  p.numeric = {false, true};
  p.rows = {{"Ann", "150"}};
  p.footer = "Written 06-10-2024 21:30";
  return p;
}

bool Has(const std::string& page, const std::string& text) {
  return page.find(text) != std::string::npos;
}

TEST(HtmlBulletinPage, NamesAreTextNeverMarkup) {
  HtmlBulletin p = Page();
  p.highlight = "<script>alert('x')</script>";
  // Markup is tried in the rows as well as in the highlight, as both hold players' names.
  p.rows = {{"A&B \"Q\" <i>", "1"}, {"J\x9aRGEN \x03 \x1b", "2"}};
  const std::string page = HtmlBulletinPage(p);
  EXPECT_FALSE(Has(page, "<script")) << page;
  EXPECT_FALSE(Has(page, "<i>"));
  EXPECT_TRUE(Has(page, "<strong>&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;</strong>"));
  EXPECT_TRUE(Has(page, "<td>A&amp;B &quot;Q&quot; &lt;i&gt;</td>"));
  // Code page 437 read as such: Ü, the heart, the glyph of ESC.
  EXPECT_TRUE(Has(page, "<td>J\xc3\x9cRGEN \xe2\x99\xa5 \xe2\x86\x90</td>"));
  EXPECT_TRUE(Has(page, "<td class=\"n\">2</td>"));
}

TEST(HtmlBulletinPage, StandsAloneWithoutScript) {
  const std::string page = HtmlBulletinPage(Page());
  // The doctype has to come first, or browsers fall back to quirks mode.
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
  EXPECT_TRUE(Has(page, "<meta charset=\"utf-8\">"));
  EXPECT_TRUE(
      Has(page, "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"));
  // The policy makes the browser itself refuse scripts and outside resources, while the page's
  // inline style still works.
  EXPECT_TRUE(Has(page, "content=\"default-src 'none'; style-src 'unsafe-inline'\""));
  // These are searched for in the whole page, so "://" rules out an absolute address even in a
  // comment or the style rules.
  for (const char* outside : {"<script", "src=", "href=", "url(", "@import", "<link", "://"})
    EXPECT_FALSE(Has(page, outside)) << outside;
  EXPECT_TRUE(Has(page, "<title>CARDIX - Standings for June 2024</title>"));
  EXPECT_TRUE(Has(page,
                  "<p class=\"highlight\">Last month&#39;s champion: <strong>Zed</strong> "
                  "with 5 points</p>"));
  EXPECT_TRUE(Has(page, "<th scope=\"col\">Players Name</th><th scope=\"col\" class=\"n\">Scores"));
  EXPECT_TRUE(Has(page, "<p class=\"foot\">Written 06-10-2024 21:30</p>"));
}

TEST(HtmlBulletinPage, PartsLeftEmptyAreLeftOut) {
  HtmlBulletin p = Page();
  p.subtitle.clear();
  p.highlight_label.clear();
  // highlight_detail stays set, yet the whole paragraph has to go.
  p.highlight.clear();
  p.footer.clear();
  const std::string page = HtmlBulletinPage(p);
  // Without a subtitle the " - " between the two goes as well.
  EXPECT_TRUE(Has(page, "<title>CARDIX</title>"));
  EXPECT_FALSE(Has(page, "class=\"sub\""));
  EXPECT_FALSE(Has(page, "<p class=\"highlight\""));
  EXPECT_FALSE(Has(page, "<p class=\"foot\""));
  EXPECT_TRUE(Has(page, "<td>Ann</td><td class=\"n\">150</td>"));
}

}  // namespace
}  // namespace game
