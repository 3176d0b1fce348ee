// cardix --init DIR: the node directory it makes holds the shipped samples
// byte for byte and plays a whole visit, bulletins and all; a directory that
// holds one of its files already, or a path that cannot be a directory, is
// refused with nothing written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_session.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

struct InitRun {
  int status = 0;
  std::string out, err;
};

// Runs `cardix --init` with the words after it, in `dir`.
InitRun Init(const fs::path& dir, const std::string& words) {
  InitRun r;
  const fs::path err = dir / ".init-stderr";
  r.out = RunCommand("cd " + Quoted(dir.string()) + " && " + Quoted(CARDIX_PROGRAM) + " --init" +
                         words + " 2>" + Quoted(err.string()),
                     r.status);
  r.err = ReadFile(err);
  fs::remove(err);
  return r;
}

// Every file under `dir` (but the run's own), by its path inside it.
std::vector<std::string> FilesUnder(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (!e.is_directory()) names.push_back(fs::relative(e.path(), dir).string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(NodeInit, MakesANodeOfTheShippedSamplesThatPlaysAWholeVisit) {
  SharedDir scratch("init");
  const fs::path base = scratch.path();
  // The directory and two above it are made.
  const InitRun r = Init(base, " bbs/doors/cardix");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const fs::path node = base / "bbs/doors/cardix";
  EXPECT_EQ(FilesUnder(node), (std::vector<std::string>{"cardix.cfg", "dropfiles/door.sys"}));
  EXPECT_EQ(ReadFile(node / "cardix.cfg"), SourceFile("examples/cardix.cfg"));
  EXPECT_EQ(ReadFile(node / "dropfiles/door.sys"), SourceFile("examples/dropfiles/door.sys"));
  // It says what it made and how to try it.
  EXPECT_NE(r.out.find("bbs/doors/cardix/cardix.cfg\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("bbs/doors/cardix/dropfiles/door.sys\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("cd bbs/doors/cardix && cardix cardix.cfg LOCAL\n"), std::string::npos)
      << r.out;
  EXPECT_EQ((fs::status(node / "cardix.cfg").permissions() & fs::perms::owner_write),
            fs::perms::owner_write);

  // The sample caller on standard I/O plays a game, quits it and leaves:
  // the four bulletins the sample configuration switches on are written.
  Options o;
  o.line = Line::kStdio;
  o.work_dir = node;
  o.faketime = "@2026-12-22 10:00:00 x10";
  auto s = Session::Start({"cardix.cfg"}, o);
  ASSERT_TRUE(s->Started());
  Player p(*s, 22, 12);
  ASSERT_TRUE(p.Expect("Your Choice ?")) << s->Stderr();
  ASSERT_TRUE(p.Key("3"));
  ASSERT_TRUE(p.Dealt());
  ASSERT_TRUE(p.Key("Q") && p.Expect(" QUIT GAME !  YOU SURE? (Y/N) ") && p.Key("Y"));
  ASSERT_TRUE(p.Expect("DO YOU WANT TO SEE THE SCORES?") && p.Key("N"));
  EXPECT_EQ(s->WaitExit(), 0);
  EXPECT_EQ(s->Stderr(), "");
  for (const char* bulletin : {"cardix.txt", "cardix.pcb", "cardix.ans", "cardix.html"})
    EXPECT_GT(ReadFile(node / bulletin).size(), 0u) << bulletin;
  // The colour-code bulletin holds PCBoard codes, the .ans file escapes.
  EXPECT_NE(ReadFile(node / "cardix.pcb").find("@X"), std::string::npos);
  EXPECT_EQ(ReadFile(node / "cardix.ans").find("@X"), std::string::npos);
  EXPECT_NE(ReadFile(node / "cardix.ans").find("\x1b["), std::string::npos);
  EXPECT_TRUE(fs::exists(node / "CARDIX.DAT"));
}

TEST(NodeInit, RefusesAndWritesNothing) {
  struct Case {
    std::string what;
    std::vector<std::pair<std::string, std::string>> before;  // files there already
    std::string words;                                        // after --init
    std::vector<std::string> message;                         // parts of standard error
  };
  const std::vector<Case> cases = {
      {"no directory named", {}, "", {"usage: cardix --init DIR"}},
      {"an empty directory name", {}, " ''", {"usage: cardix --init DIR"}},
      {"two directories", {}, " a b", {"usage: cardix --init DIR"}},
      {"a configuration there already",
       {{"node/cardix.cfg", "mine\n"}},
       " node",
       {"node/cardix.cfg is there already: --init replaces nothing"}},
      {"the sample drop file there already",
       {{"node/dropfiles/door.sys", "mine\n"}},
       " node/",
       {"node/dropfiles/door.sys is there already"}},
      {"both there already",
       {{"node/cardix.cfg", "mine\n"}, {"node/dropfiles/door.sys", "mine too\n"}},
       " node",
       {"node/cardix.cfg is there already", "node/dropfiles/door.sys is there already"}},
      {"a file where the directory would be",
       {{"node", "a file\n"}},
       " node",
       {"cannot make the directory node: Not a directory"}},
      {"a file above the directory",
       {{"bbs", "a file\n"}},
       " bbs/doors/node",
       {"cannot make the directory bbs/doors/node: bbs: Not a directory"}},
      {"a file where the drop files' directory would be",
       {{"node/dropfiles", "a file\n"}},
       " node",
       {"cannot make the directory node/dropfiles: Not a directory"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SharedDir scratch("init-refused");
    const fs::path base = scratch.path();
    for (const auto& [name, bytes] : c.before) {
      fs::create_directories((base / name).parent_path());
      std::ofstream(base / name, std::ios::binary) << bytes;
    }
    const std::vector<std::string> files_before = FilesUnder(base);
    const InitRun r = Init(base, c.words);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    for (const std::string& part : c.message)
      EXPECT_NE(r.err.find(part), std::string::npos) << r.err;
    // Nothing written, nothing that was there changed.
    EXPECT_EQ(FilesUnder(base), files_before);
    for (const auto& [name, bytes] : c.before) EXPECT_EQ(ReadFile(base / name), bytes) << name;
  }
}

}  // namespace
}  // namespace e2e
