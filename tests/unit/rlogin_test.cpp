// An RLogin call's parts: the handshake, the tag before the name, the hosts
// file of the calling boards, the stored name and the terminal's character
// set.
#include "door/rlogin.h"

#include <gtest/gtest.h>

#include <string>

namespace door {
namespace {

// Lets a test write zero bytes as readable text: Z("||||") gives a string of four zero bytes.
// Working on a std::string keeps the full length, where a C string would end at the first zero. A
// '|' can't stand for itself in text passed through here.
std::string Z(const std::string& text) {
  std::string bytes = text;
  for (char& c : bytes)
    if (c == '|') c = '\0';
  return bytes;
}

// A handshake is read only if it is a zero byte followed by three fields, each closed by its own
// zero byte, with nothing after the last. Fields may be empty, so four zero bytes alone are
// accepted. A field of 128 bytes passes and one of 129 is refused.
TEST(RloginHandshake, FieldsOrWhyNot) {
  struct Case {
    std::string bytes;  // '|' stands for a zero byte
    // Holds its own string because one row builds the value at run time; a pointer into that
    // temporary would dangle once the table is set up.
    std::string client;
    const char* server;
    const char* terminal;
    const char* why;  // "" when it is read
  } cases[] = {
      {Z("|pw|[TAG]John Smith|ansi-bbs/38400|"), "pw", "[TAG]John Smith", "ansi-bbs/38400", ""},
      {Z("||||"), "", "", "", ""},
      {Z("pw|name|ansi|"), "", "", "", "the handshake does not begin with a zero byte"},
      {"", "", "", "", "the handshake does not begin with a zero byte"},
      {Z("|pw|name|"), "", "", "", "the handshake ends before its three fields"},
      {Z("|pw|name|ansi|x"), "", "", "", "bytes follow the handshake's last field"},
      {Z("|" + std::string(129, 'p') + "|name|ansi|"), "", "", "",
       "a field of the handshake is longer than 128 bytes"},
      {Z("|" + std::string(128, 'p') + "|name|ansi|"), std::string(128, 'p'), "name", "ansi", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    // Fresh for each row, so a reason left by an earlier row can't satisfy a later one.
    std::string why;
    std::optional<RloginHandshake> h = ParseRloginHandshake(c.bytes, why);
    if (std::string(c.why).empty()) {
      // The assertion ends the test here, before the empty optional would be dereferenced below.
      ASSERT_TRUE(h.has_value()) << why;
      EXPECT_EQ(h->client_user, c.client);
      EXPECT_EQ(h->server_user, c.server);
      EXPECT_EQ(h->terminal, c.terminal);
    } else {
      EXPECT_FALSE(h.has_value());
      EXPECT_EQ(why, c.why);
    }
  }
}

TEST(RloginHandshake, TagBeforeTheName) {
  struct Case {
    const char* user;
    // Kept apart from the tag text because "[]John" counts as tagged with an empty tag, while
    // "John Smith" has an empty tag and is not tagged.
    bool tagged;
    const char* tag;
    const char* name;
  } cases[] = {
      {"[VERT]John Smith", true, "VERT", "John Smith"},
      {" [ vert ]  John Smith ", true, "vert", "John Smith"},
      {"John Smith", false, "", "John Smith"},
      {"[]John", true, "", "John"},
      {"[VERT", false, "", "[VERT"},  // no closing bracket: all name
      {"John [VERT]", false, "", "John [VERT]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    TaggedName t = SplitTaggedName(c.user);
    EXPECT_EQ(t.tagged, c.tagged);
    EXPECT_EQ(t.tag, c.tag);
    EXPECT_EQ(t.name, c.name);
  }
}

TEST(RloginHosts, BoardsAndTheLinesLeftOut) {
  RloginHosts hosts = ParseRloginHosts({
      "# tag  hash  board",
      "",
      "VERT $y$j9T$salt$hash Vertrauen BBS",
      "  dsc\t$6$salt$hash\tdoor  stop ",
      "NOHASH",
      "bad/tag $y$x$y",
      "TOOLONGTAG $y$x$y",
      "PLAIN secret Board",
      "vert $y$other$hash Again",
  });
  ASSERT_EQ(hosts.boards.size(), 2u);
  EXPECT_EQ(hosts.boards[0].tag, "VERT");
  EXPECT_EQ(hosts.boards[0].hash, "$y$j9T$salt$hash");
  EXPECT_EQ(hosts.boards[0].name, "Vertrauen BBS");
  EXPECT_EQ(hosts.boards[1].tag, "dsc");
  EXPECT_EQ(hosts.boards[1].name, "door stop");
  // Find ignores letter case and returns a pointer into the boards vector, valid only while that
  // vector is unchanged. It yields the first VERT entry, not the later duplicate.
  EXPECT_EQ(hosts.Find("Vert"), &hosts.boards[0]);
  EXPECT_EQ(hosts.Find("DSC"), &hosts.boards[1]);
  EXPECT_EQ(hosts.Find("NOPE"), nullptr);
  const std::vector<std::string> problems = {
      "line 5: a board needs a tag and a password hash",
      "line 6: \"bad/tag\" is no tag (1 to 8 letters, digits, - or _)",
      "line 7: \"TOOLONGTAG\" is no tag (1 to 8 letters, digits, - or _)",
      "line 8: the password hash of PLAIN is no crypt(3) hash (make one with cardix "
      "--hash-password)",
      "line 9: the tag vert is given twice; the first counts",
  };
  EXPECT_EQ(hosts.problems, problems);
}

// The tag is kept whole and the name gives way. " [VERT]" takes 7 of the 25 characters, leaving 18
// for the name: "Bartholomew Fitzge".
TEST(RloginStoredName, StoredAsNameAndTagWithinTwentyFiveCharacters) {
  struct Case {
    const char* name;
    const char* tag;
    const char* stored;
  } cases[] = {
      {"John Smith", "VERT", "John Smith [VERT]"},
      {"Bartholomew Fitzgerald-Smythe", "VERT", "Bartholomew Fitzge [VERT]"},
      {"Bartholomew Fitzgerald-Smythe", "ABCDEFGH", "Bartholomew Fi [ABCDEFGH]"},
      // A cut that ends on a blank keeps one blank before the tag.
      {"Anna Maria Elisabeth Von Hohenzollern", "X", "Anna Maria Elisabeth [X]"},
  };
  for (const Case& c : cases) {
    std::string stored = BoardCallerName(c.name, c.tag);
    EXPECT_EQ(stored, c.stored);
    EXPECT_LE(stored.size(), 25u);
  }
}

// Character set and speed are judged separately: "vt220" speaks UTF-8 yet has speed 0. "vtx" shows
// that the letters vt alone are not enough.
TEST(RloginTerminal, CharacterSetAndSpeed) {
  struct Case {
    const char* terminal;
    bool utf8;
    int speed;
  } cases[] = {
      {"ansi/38400", false, 38400},
      {"ANSI-BBS/9600", false, 9600},
      {"syncterm/115200", false, 115200},
      {"pcansi", false, 0},
      {"xterm/38400", true, 38400},
      {"xterm-256color/38400", true, 38400},
      {"linux/38400", true, 38400},
      {"vt100/9600", true, 9600},
      {"vt220", true, 0},
      {"vt102-am/2400", true, 2400},
      {"ansi-utf8/38400", true, 38400},
      {"syncterm-utf8", true, 0},
      {"dumb/38400", false, 38400},
      {"", false, 0},
      {"vtx/100", false, 0},
      {"ansi/38400x", false, 0},
      {"ansi/99999999", false, 0},
      {"ansi/110", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.terminal);
    EXPECT_EQ(TerminalSpeaksUtf8(c.terminal), c.utf8);
    // Zero is passed in and also expected wherever the speed is absent, malformed or not accepted,
    // as with "ansi/38400x" and "ansi/110".
    EXPECT_EQ(TerminalSpeed(c.terminal, 0), c.speed);
  }
}

}  // namespace
}  // namespace door
