// An RLogin call from a BBS (RFC 1282 and the game servers' convention):
// the handshake's three fields, the hosts file of the boards that may call,
// the caller's name as it is stored, and the character set the terminal
// type asks for. Pure: bytes and lines in, values out.
//
// The handshake is a zero byte, then the client user, the server user and
// the terminal type with its speed ("ansi-bbs/38400"), each ended by a zero
// byte. Game servers take the client user as the calling board's password
// and the server user as the caller's name, optionally "[TAG]NAME" with the
// tag that names the board.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace door {

// The most bytes a handshake may take, its zero bytes included, and the
// longest field.
constexpr size_t kRloginHandshakeMost = 400;
constexpr size_t kRloginFieldMost = 128;

struct RloginHandshake {
  std::string client_user;  // the calling board's password
  std::string server_user;  // "[TAG]NAME" or "NAME"
  std::string terminal;     // "ansi-bbs/38400"
};

// The handshake of `bytes` (everything through the fourth zero byte), or
// nothing with `why` saying what is wrong with it.
std::optional<RloginHandshake> ParseRloginHandshake(std::string_view bytes, std::string& why);

// The server user split into the board's tag (without brackets) and the
// caller's name (blanks around it removed). `tagged` when it begins with a
// bracketed part, whatever that holds.
struct TaggedName {
  bool tagged = false;
  std::string tag, name;
};
TaggedName SplitTaggedName(std::string_view server_user);

// A tag is 1 to 8 letters, digits, '-' or '_'.
constexpr size_t kBoardTagMost = 8;
bool IsBoardTag(std::string_view tag);

// One calling board of the hosts file.
struct CallingBoard {
  std::string tag;   // as written in the file
  std::string hash;  // crypt(3) hash of its password (cardix --hash-password)
  std::string name;  // the board's name, for the log
};
// The hosts file: one board a line, "TAG HASH BOARD NAME", fields apart by
// blanks; blank lines and lines starting with '#' are comments. A line
// that is not of that form, or repeats a tag, is left out and named in
// `problems` ("line 3: ...").
struct RloginHosts {
  std::vector<CallingBoard> boards;
  std::vector<std::string> problems;
  // The board of `tag`, letter case aside; null when none.
  const CallingBoard* Find(std::string_view tag) const;
};
RloginHosts ParseRloginHosts(const std::vector<std::string>& lines);

// The name a caller from a board is stored under: "NAME [TAG]", at most 25
// characters; a long name is cut so that the tag always stays, since it is
// what keeps two boards' callers of one name apart.
std::string BoardCallerName(std::string_view name, std::string_view tag);

// True when the terminal type (the part before '/') is a UTF-8 terminal:
// xterm and its kin, linux, the vt100 family, anything ending in "-utf8";
// false for ansi, ansi-bbs, syncterm, pcansi and anything else, which get
// code page 437 as BBS terminals do.
bool TerminalSpeaksUtf8(std::string_view terminal);

// The speed after '/', when it is a whole number from 300 to 4000000;
// `otherwise` when not.
int TerminalSpeed(std::string_view terminal, int otherwise);

}  // namespace door
