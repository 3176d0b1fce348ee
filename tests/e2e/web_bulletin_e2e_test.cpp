// The bulletin's .ans and web forms written by a real visit: the .ans file
// rendered by a code page 437 BBS terminal (cells and colours), the web page
// loaded in headless Chromium on a phone's screen (the table read from the
// DOM, the layout's width, nothing fetched, a screenshot).
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "tests/e2e/e2e_session.h"

namespace e2e {
namespace {

std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(text.substr(at, end - at));
  return lines;
}

// A colour line as a screen shows it: "@X" and two digits take no room.
std::string WithoutCodes(const std::string& line) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line.compare(i, 2, "@X") == 0 && i + 3 < line.size()) {
      i += 3;
      continue;
    }
    out += line[i];
  }
  return out;
}

// The page as the browser saw it: one record per line, fields split at tabs.
std::vector<std::vector<std::string>> Records(const std::string& text) {
  std::vector<std::vector<std::string>> records;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    size_t at = 0;
    for (size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1)
      fields.push_back(line.substr(at, tab - at));
    fields.push_back(line.substr(at));
    records.push_back(fields);
  }
  return records;
}

std::vector<std::vector<std::string>> Named(const std::vector<std::vector<std::string>>& records,
                                            const std::string& name) {
  std::vector<std::vector<std::string>> out;
  for (const auto& r : records)
    if (!r.empty() && r[0] == name) out.emplace_back(r.begin() + 1, r.end());
  return out;
}

// December's table: last month's champion in row 1, three players of whom
// one has a name with code page 437 and HTML's own characters in it.
const std::string kOdd = "J\x9aRGEN <B>&'CO\"";  // JÜRGEN
std::string DecemberFile() {
  std::vector<DataRecord> r(51);
  for (int k = 1; k <= 50; ++k)
    r[k] = {"No One Yet", "12-01-2026", 0, 0, "12-01-2026", std::string(31, '0')};
  r[1] = {"NOVEMBER CHAMP", "12-01-2026", 777, 90, "12-01-2026", DayMarks(31, {1})};
  r[2] = {"ANN  ADAMS", "12-20-2026", 300, 120, "12-01-2026", DayMarks(31, {3, 9, 20})};
  r[3] = {kOdd, "12-18-2026", 150, 80, "12-01-2026", DayMarks(31, {2, 18})};
  r[4] = {"BOB  BAKER", "12-05-2026", 45, 45, "12-01-2026", DayMarks(31, {5})};
  return DataFileBytes(r);
}

TEST(WebBulletin, AVisitWritesTheAnsFileAndThePageBesideTheOtherTwo) {
  Options o;
  o.line = Line::kStdio;
  o.faketime = "@2026-12-22 10:00:00 x10";  // the visit's pauses a tenth as long
  // No game allowed: the visit goes from the menu straight to the bulletins.
  // The keywords in other letter cases, a file name with a blank in it.
  o.files["cardix.cfg"] =
      "DOOR.SYS\nCardix Test BBS\nJane\nSysop\n0\n0\n1\nBULLETIN.TXT\nBULLETIN.ANS\n"
      "AnsBulletin = Cardix Scores.ans\nhtmlbulletin=Cardix.html\n";
  o.files["DOOR.SYS"] = DoorSysFor("ZOE ZIMMER");
  o.files["CARDIX.DAT"] = DecemberFile();
  auto s = Session::Start({"cardix.cfg"}, o);
  ASSERT_TRUE(s->Started());
  Player p(*s, 22, 12);
  ASSERT_TRUE(p.Expect("Your Choice ?"));
  ASSERT_TRUE(p.Key("3"));
  ASSERT_TRUE(p.Sent("Writing Cardix .ANS Bulletin"));
  ASSERT_TRUE(p.Sent("Writing Cardix Web Bulletin"));
  ASSERT_TRUE(p.Expect("DO YOU WANT TO SEE THE SCORES?"));
  ASSERT_TRUE(p.Key("N"));
  ASSERT_EQ(s->WaitExit(), 0);

  const auto colour = s->FileText("BULLETIN.ANS");
  const auto ans = s->FileText("Cardix Scores.ans");
  const auto html = s->FileText("Cardix.html");
  ASSERT_TRUE(colour && ans && html);
  EXPECT_TRUE(s->FileText("BULLETIN.TXT"));

  {
    SCOPED_TRACE("the .ans file on a code page 437 terminal");
    Terminal t(Terminal::Kind::kBbsCp437);
    t.Feed(*ans);
    // The same text as the "@X" bulletin, line for line, where the codes were.
    const std::vector<std::string> lines = CrLfLines(*colour);
    ASSERT_EQ(lines.size(), 18u);
    Terminal plain(Terminal::Kind::kBbsCp437);
    for (const std::string& line : lines) plain.Feed(WithoutCodes(line) + "\r\n");
    for (int row = 1; row <= 18; ++row) EXPECT_EQ(t.RowText(row), plain.RowText(row)) << row;

    struct Span {
      int row, col;
      std::string text;
      int fg;
    } spans[] = {
        {1, 5, "┌──", 2},
        {2, 5, "│", 2},
        {2, 25, " CARDIX ! - Last Month Champ  ", 11},
        {3, 5, "├──", 2},  // no code on the line: still green
        {4, 16, "NOVEMBER CHAMP", 12},
        {4, 74, "│", 2},
        {6, 6, "  Name", 13},
        {8, 7, "ANN  ADAMS", 12},
        {8, 35, "12-20-2026", 11},
        {8, 51, " 300", 15},
        {8, 62, " 3", 13},
        {8, 69, " 100", 10},
        {9, 7, "JÜRGEN <B>&'CO\"", 12},
        {9, 70, " 75", 10},
        {11, 7, "ZOE   ZIMMER", 12},  // the caller, from memory, without points
        {18, 5, "└──", 2},
    };
    for (const Span& sp : spans) {
      SCOPED_TRACE(sp.text);
      std::string shown;
      int col = sp.col;
      for (size_t i = 0; i < sp.text.size(); ++col) {
        Cell c = t.CellAt(sp.row, col);
        shown += c.text;
        i += c.text.empty() ? 1 : c.text.size();
        EXPECT_EQ(c.fg, sp.fg) << "row " << sp.row << " col " << col;
        EXPECT_EQ(c.bg, 0) << "row " << sp.row << " col " << col;
      }
      EXPECT_EQ(shown, sp.text);
    }
    // The file ends in the terminal's own colours.
    t.Feed("x");
    const Cell after = t.CellAt(t.Cursor().first, t.Cursor().second - 1);
    EXPECT_EQ(after.text, "x");
    EXPECT_EQ(after.fg, 7);
    EXPECT_FALSE(after.bold);
    if (testing::Test::HasFailure()) ADD_FAILURE() << t.Dump();
  }

  {
    SCOPED_TRACE("the web page in Chromium, 360 x 740");
    const std::string page = s->WorkDir() + "/Cardix.html";
    const std::string shot = std::filesystem::current_path().string() + "/web_bulletin_phone.png";
    std::filesystem::remove(shot);
    int status = 0;
    const std::string script = std::string(CARDIX_SOURCE_DIR) + "/tests/e2e/web_page.mjs";
    const std::string out = RunCommand(
        "node " + Quoted(script) + " " + Quoted(page) + " 360 740 " + Quoted(shot), status);
    ASSERT_EQ(status, 0) << out;
    const auto records = Records(out);
    EXPECT_EQ(Named(records, "title"),
              (std::vector<std::vector<std::string>>{{"CARDIX - Standings for December 2026"}}));
    EXPECT_EQ(Named(records, "highlight"),
              (std::vector<std::vector<std::string>>{
                  {"Last month's champion: NOVEMBER CHAMP with 777 points"}}));
    EXPECT_EQ(Named(records, "highlight-colour"),
              (std::vector<std::vector<std::string>>{{"rgb(255, 85, 85)"}}));
    EXPECT_EQ(Named(records, "head"),
              (std::vector<std::vector<std::string>>{
                  {"Players Name", "Last On!", "Scores", "No.Days", "Average"}}));
    std::vector<std::vector<std::string>> rows = {
        {"ANN  ADAMS", "12-20-2026", "300", "3", "100"},
        {"JÜRGEN <B>&'CO\"", "12-18-2026", "150", "2", "75"},
        {"BOB  BAKER", "12-05-2026", "45", "1", "45"},
        {"ZOE   ZIMMER", "12-22-2026", "0", "0", "0"},
    };
    while (rows.size() < 10) rows.push_back({"No One Yet", "12-01-2026", "0", "0", "0"});
    EXPECT_EQ(Named(records, "row"), rows);
    // Laid out at the phone's width (the viewport is honoured), nothing
    // wider than the screen, nothing fetched from anywhere.
    EXPECT_EQ(Named(records, "width"), (std::vector<std::vector<std::string>>{{"360", "360"}}));
    EXPECT_EQ(Named(records, "resources"), (std::vector<std::vector<std::string>>{{"0"}}));
    EXPECT_EQ(Named(records, "screenshot"),
              (std::vector<std::vector<std::string>>{{"360", "740"}}));
    EXPECT_TRUE(std::filesystem::exists(shot));
  }
}

}  // namespace
}  // namespace e2e
