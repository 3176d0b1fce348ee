// The README's pictures made from real runs: the built cardix played through
// the end-to-end harness, each screen written as an HTML page of its 80 x 25
// cells in their colours. scripts/pictures.sh builds and runs this and turns
// the pages into PNG files with headless Chromium.
//
//   cardix_pictures OUTPUT_DIR
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "tests/e2e/e2e_session.h"

namespace e2e {
namespace {

std::string g_out_dir;

// The PC's 16 colours as a VGA shows them.
const char* const kPalette[16] = {"#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa",
                                  "#aa5500", "#aaaaaa", "#555555", "#5555ff", "#55ff55", "#55ffff",
                                  "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};

std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else
      out += c;
  }
  return out;
}

// One side's screen as a page: a run of cells in the same colours is one
// span. A terminal's default colours show as light grey on black.
void WritePage(Session& s, Side side, const std::string& name) {
  std::string body;
  for (int row = 1; row <= 25; ++row) {
    std::string run, style;
    auto flush = [&] {
      if (!run.empty()) body += "<span style=\"" + style + "\">" + Escaped(run) + "</span>";
      run.clear();
    };
    for (int col = 1; col <= 80; ++col) {
      Cell c = s.CellAt(side, row, col);
      int fg = c.fg < 0 ? 7 : c.fg, bg = c.bg < 0 ? 0 : c.bg;
      if (c.reverse) std::swap(fg, bg);
      const std::string cell_style =
          std::string("color:") + kPalette[fg & 15] + ";background:" + kPalette[bg & 15];
      if (cell_style != style) {
        flush();
        style = cell_style;
      }
      run += c.text.empty() ? " " : c.text;
    }
    flush();
    body += "\n";
  }
  std::ofstream out(g_out_dir + "/" + name + ".html", std::ios::binary);
  out << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><style>\n"
         "html,body{margin:0;background:#000}\n"
         "pre{margin:0;font:16px/19px \"DejaVu Sans Mono\",monospace}\n"
         "</style></head><body><pre>"
      << body << "</pre></body></html>\n";
  ASSERT_TRUE(out.good()) << name;
}

constexpr int kDay = 22, kMonth = 12;

std::string Config() {
  return "DOOR.SYS\nCardix Demo BBS\nJane\nSysop\n0\n5\n3\nNONE\nNONE\n";
}

// A December under way: last month's champion and a few players, every
// one of them invented.
std::string DataFile() {
  std::vector<DataRecord> r(51);
  for (int k = 1; k <= 50; ++k)
    r[k] = {"No One Yet", "12-01-2026", 0, 0, "12-01-2026", std::string(31, '0')};
  r[1] = {"ROSALIND  QUILLBY", "12-01-2026", 1275, 210, "12-01-2026", DayMarks(31, {1})};
  r[2] = {"BARNABY  FENWICK",
          "12-21-2026",
          864,
          185,
          "12-01-2026",
          DayMarks(31, {2, 5, 8, 11, 15, 21})};
  r[3] = {"ODETTE  MARSDEN", "12-20-2026", 611, 160, "12-01-2026", DayMarks(31, {3, 9, 14, 20})};
  r[4] = {"TOBIAS  WRENFIELD", "12-19-2026", 402, 151, "12-01-2026", DayMarks(31, {4, 12, 19})};
  r[5] = {"IMOGEN  BRACKETT", "12-17-2026", 255, 140, "12-01-2026", DayMarks(31, {10, 17})};
  r[6] = {"CASPIAN  HOLLOWAY", "12-06-2026", 97, 97, "12-01-2026", DayMarks(31, {6})};
  return DataFileBytes(r);
}

Options VisitOptions(Line line) {
  Options o;
  o.line = line;
  o.files["cardix.cfg"] = Config();
  o.files["DOOR.SYS"] = DoorSysFor("MILO HARTWELL");
  o.files["CARDIX.DAT"] = DataFile();
  o.faketime = "@2026-12-22 21:15:00";
  return o;
}

TEST(Pictures, TitleBoardAndScoresAsTheCallerSeesThem) {
  ASSERT_FALSE(g_out_dir.empty());
  auto s = Session::Start({"cardix.cfg"}, VisitOptions(Line::kStdio));
  ASSERT_TRUE(s->Started());
  Player p(*s, kDay, kMonth);
  ASSERT_TRUE(p.Expect("Your Choice ?"));
  WritePage(*s, Side::kCaller, "title");
  ASSERT_TRUE(p.Key("2"));  // the scores, with the menu under them
  ASSERT_TRUE(p.Expect("CARDIX ! - Last Month Champ"));
  ASSERT_TRUE(p.Expect("Your Choice ?"));
  WritePage(*s, Side::kCaller, "scores");
  ASSERT_TRUE(p.Key("3"));
  ASSERT_TRUE(p.Dealt());
  ASSERT_GT(p.ScoreGroup(), 0);
  WritePage(*s, Side::kCaller, "board");
  s->HangUp();
  s->WaitExit();
}

TEST(Pictures, TheSysopsViewWithItsStatusLine) {
  ASSERT_FALSE(g_out_dir.empty());
  auto s = Session::Start({"cardix.cfg"}, VisitOptions(Line::kSocket));
  ASSERT_TRUE(s->Started());
  Player p(*s, kDay, kMonth);
  ASSERT_TRUE(p.Expect("Your Choice ?"));
  ASSERT_TRUE(p.Key("3"));
  ASSERT_TRUE(p.Dealt());
  ASSERT_GT(p.ScoreGroup(), 0);
  ASSERT_TRUE(s->Settle());
  WritePage(*s, Side::kSysop, "sysop");
  s->HangUp();
  s->WaitExit();
}

}  // namespace
}  // namespace e2e

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (argc != 2) {
    fprintf(stderr, "usage: cardix_pictures OUTPUT_DIR\n");
    return 2;
  }
  e2e::g_out_dir = argv[1];
  return RUN_ALL_TESTS();
}
