// Reading the league file and the BinkleyTerm-style outbound names.
#include "game/league_config.h"

#include <cstdio>

#include "platform/files.h"
#include "text/text_helpers.h"

namespace game {

namespace {

// Turns a league file into a LeagueConfig and works out the outbound file names for a destination.
// ReadLeagueConfig takes one keyword per line, checks each value as it comes, and stops at the
// first fault with the path and, where one applies, the line number. Defaults and checks that need
// the whole file follow the loop, because keywords may come in any order. OutboundPaths expects
// the nonzero outbound zone that a complete read leaves behind.
std::string Hex(unsigned value, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*x", digits, value);
  return buf;
}

}  // namespace

// The pointer goes into `roster` itself, so it is good only until the roster grows or is replaced.
const LeagueMember* LeagueConfig::Member(const FtnAddress& a) const {
  for (const LeagueMember& m : roster)
    if (m.address == a) return &m;
  return nullptr;
}

std::string LeagueConfig::NameOf(const FtnAddress& a) const {
  const LeagueMember* m = Member(a);
  return m ? m->name : a.Text();
}

std::optional<LeagueConfig> ReadLeagueConfig(const std::string& path, std::string& error,
                                             bool complete) {
  auto lines = platform::ReadTextLines(path);
  if (!lines) {
    error = path + ": cannot be read";
    return std::nullopt;
  }
  LeagueConfig c;
  bool have_address = false, have_coordinator = false, have_coordinator_key = false;
  // MEMBER lines wait here with their line numbers: whether they are allowed depends on ADDRESS
  // and COORDINATOR, which may stand further down the file.
  std::vector<std::pair<LeagueMember, int>> members;
  int number = 0;
  // Number 0 means the fault belongs to the file as a whole, and no line is named. The nullopt it
  // returns lets a check end the read with `return fail(...)`.
  auto fail = [&](const std::string& what) {
    error = path + (number ? " line " + std::to_string(number) : std::string()) + ": " + what;
    return std::nullopt;
  };
  for (const std::string& raw : *lines) {
    ++number;
    std::string line = text::TrimText(raw);
    // A tab still at the end after trimming is cut and the rest trimmed again; left in a name, it
    // would be refused as a control character.
    if (!line.empty() && line.back() == '\t')
      line = text::TrimText(line.substr(0, line.size() - 1));
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    // "BOARD  My Board" gives the key BOARD and the value "My Board": only the first run of blanks
    // and tabs separates.
    size_t gap = line.find_first_of(" \t");
    std::string key = text::UpperCase(line.substr(0, gap));
    std::string value =
        gap == std::string::npos ? "" : line.substr(line.find_first_not_of(" \t", gap));
    auto address = [&](FtnAddress& out) {
      auto a = FtnAddress::Parse(value);
      if (a) out = *a;
      return a.has_value();
    };
    // Reads `value` by reference, so MEMBER can cut it down to the name and then use the same
    // check. The limit counts bytes, and bytes from 128 up pass.
    auto name = [&](std::string& out) {
      if (value.empty() || value.size() > kMaxLeagueName) return false;
      for (char ch : value)
        if (static_cast<unsigned char>(ch) < 32 || ch == 127) return false;
      out = value;
      return true;
    };
    if (key == "ADDRESS") {
      if (!address(c.address)) return fail("address: not an FTN address (zone:net/node[.point])");
      have_address = true;
    } else if (key == "BOARD") {
      if (!name(c.board)) return fail("board: a name of 1 to 40 characters");
    } else if (key == "LEAGUE") {
      if (!name(c.league)) return fail("league: a name of 1 to 40 characters");
    } else if (key == "COORDINATOR") {
      if (!address(c.coordinator)) return fail("coordinator: not an FTN address");
      have_coordinator = true;
    } else if (key == "COORDINATOR-KEY") {
      auto k = ParseKey(value);
      if (!k) return fail("coordinator-key: the coordinator's public key, 64 hex digits");
      c.coordinator_key = *k;
      have_coordinator_key = true;
    } else if (key == "SECRET-KEY") {
      if (value.empty()) return fail("secret-key: a file");
      c.secret_key = value;
    } else if (key == "MEMBER") {
      const char* form = "member: an FTN address, the board's public key, then its name";
      // The value is eaten from the left: address, key, then the rest as the name, inner blanks
      // included. A missing part leaves an empty string, which the key or name check refuses.
      size_t split = value.find_first_of(" \t");
      LeagueMember m;
      auto a = FtnAddress::Parse(value.substr(0, split));
      if (!a) return fail(form);
      m.address = *a;
      value = split == std::string::npos ? "" : text::TrimText(value.substr(split));
      split = value.find_first_of(" \t");
      auto k = ParseKey(value.substr(0, split));
      if (!k) return fail(form);
      m.key = *k;
      value = split == std::string::npos ? "" : text::TrimText(value.substr(split));
      if (!name(m.name)) return fail(form);
      members.push_back({m, number});
    } else if (key == "INBOUND") {
      if (value.empty()) return fail("inbound: a directory");
      c.inbound = value;
    } else if (key == "OUTBOUND") {
      if (value.empty()) return fail("outbound: a directory");
      c.outbound = value;
    } else if (key == "OUTBOUND-ZONE") {
      double z = text::NumberValue(value);
      // The range alone would let a fraction through; the digits-only test refuses "2.5" and signs
      // as well.
      if (z < 1 || z > 65535 || value.find_first_not_of("0123456789") != std::string::npos)
        return fail("outbound-zone: a zone number");
      c.outbound_zone = static_cast<int>(z);
    } else if (key == "FLAVOUR" || key == "FLAVOR") {
      std::string f = text::UpperCase(value);
      if (f == "NORMAL")
        c.flavour = 'f';
      else if (f == "CRASH")
        c.flavour = 'c';
      else if (f == "HOLD")
        c.flavour = 'h';
      else if (f == "DIRECT")
        c.flavour = 'd';
      else if (f == "IMMEDIATE")
        c.flavour = 'i';
      else
        return fail("flavour: normal, crash, hold, direct or immediate");
    } else if (key == "HOME") {
      if (value.empty()) return fail("home: a directory");
      c.home = value;
    } else if (key == "BULLETIN") {
      // Unlike the directories, a bulletin path may be empty, which is the same as leaving the
      // keyword out.
      c.bulletin = value;
    } else if (key == "COLOUR-BULLETIN" || key == "COLOR-BULLETIN") {
      c.colour_bulletin = value;
    } else if (key == "ANS-BULLETIN") {
      c.ans_bulletin = value;
    } else if (key == "HTML-BULLETIN") {
      c.html_bulletin = value;
    } else {
      return fail("unknown keyword " + line.substr(0, gap));
    }
  }
  // The faults below are about the whole file, so the last line's number must not appear in them.
  number = 0;
  // `home` is settled first because a relative key path is put under it: home "/door" and no
  // SECRET-KEY give "/door/CARDIX.KEY".
  if (c.home.empty()) c.home = text::DirectoryOf(path);
  if (c.secret_key.empty()) c.secret_key = "CARDIX.KEY";
  if (c.secret_key[0] != '/') c.secret_key = c.home + "/" + c.secret_key;
  // An incomplete read still refuses malformed lines, but drops the MEMBER lines, and the address
  // may be unset.
  if (!complete) {
    c.roster.push_back({c.address, c.board, {}});
    error.clear();
    return c;
  }
  if (!have_address) return fail("no address (this board's FTN address)");
  if (c.board.empty()) return fail("no board (this board's name)");
  if (c.league.empty()) return fail("no league (the league's name)");
  if (!have_coordinator) return fail("no coordinator (the coordinator's FTN address)");
  if (c.inbound.empty()) return fail("no inbound (the mailer's secure inbound directory)");
  if (c.outbound.empty()) return fail("no outbound (the mailer's outbound directory)");
  // This board is on the roster under its own name whether listed or not;
  // its key is its key file's.
  c.roster.push_back({c.address, c.board, {}});
  if (c.IsCoordinator()) {
    for (const auto& [m, at] : members) {
      number = at;
      // The coordinator's own MEMBER line is passed over, so the name from BOARD stands and the
      // key on that line is not used.
      if (m.address == c.address) continue;
      // Searches the roster built so far, so the second of two equal addresses is the line
      // reported.
      if (c.Member(m.address)) return fail("member " + m.address.Text() + " listed twice");
      c.roster.push_back(m);
    }
    number = 0;
    // The count includes this board, which was put on the roster first.
    if (c.roster.size() > kMaxMembers)
      return fail("more than " + std::to_string(kMaxMembers) + " members");
  } else {
    if (!members.empty()) {
      number = members.front().second;
      return fail(
          "member: only the coordinator's league file lists the members (the roster "
          "comes from the coordinator)");
    }
    if (!have_coordinator_key)
      return fail("no coordinator-key (the coordinator's public key, 64 hex digits)");
  }
  if (c.outbound_zone == 0) c.outbound_zone = c.address.zone;
  error.clear();
  return c;
}

AttachPaths OutboundPaths(const LeagueConfig& config, const FtnAddress& to) {
  std::string dir = config.outbound;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  // The hex width is a minimum: zone 2 gives ".002".
  if (to.zone != config.outbound_zone) dir += "." + Hex(to.zone, 3);
  // For 2:5020/1042 the base is "139c0412"; point 7 of that node turns it into
  // "139c0412.pnt/00000007".
  std::string base = Hex(to.net, 4) + Hex(to.node, 4);
  if (to.point) {
    dir += "/" + base + ".pnt";
    base = Hex(0, 4) + Hex(to.point, 4);
  }
  AttachPaths p;
  p.directory = dir;
  p.flo = dir + "/" + base + "." + config.flavour + "lo";
  p.bsy = dir + "/" + base + ".bsy";
  return p;
}

}  // namespace game
