// The league file (LEAGUE=path): this board's FTN address and name, the
// league, its coordinator and roster, and the mailer's inbound and outbound.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "game/league_packet.h"

namespace game {

struct LeagueMember {
  FtnAddress address;
  std::string name;  // 1..40 bytes
  PublicKey key{};   // the board's public key (the coordinator's roster gives it)
};

struct LeagueConfig {
  FtnAddress address;  // this board
  std::string board;   // this board's name
  std::string league;  // the league's name, 1..40 bytes, the same on every board
  FtnAddress coordinator;
  PublicKey coordinator_key{};  // a member's file gives it; the coordinator's own is its key's
  std::string secret_key;       // this board's key file (CARDIX.KEY in `home` by default)
  // Every board, this one and the coordinator included: the coordinator's
  // file lists them with their keys; a member's starts with itself alone and
  // takes the rest from the coordinator's signed roster.
  std::vector<LeagueMember> roster;
  std::string inbound;    // the mailer's secure inbound
  std::string outbound;   // the mailer's BinkleyTerm-style outbound of `outbound_zone`
  int outbound_zone = 0;  // the mailer's default zone; this board's zone when not set
  char flavour = 'f';     // f normal, c crash, h hold, d direct, i immediate (the .?lo letter)
  std::string home;       // the door's directory: CARDIX.DAT and the league's own files
  std::string bulletin;   // plain league bulletin, or empty
  std::string colour_bulletin;  // @X league bulletin, or empty
  std::string ans_bulletin;     // the same as an ANSI escape file, or empty
  std::string html_bulletin;    // the standings as a web page, or empty

  bool IsCoordinator() const { return address == coordinator; }
  // The roster entry of `a`, or nullptr.
  const LeagueMember* Member(const FtnAddress& a) const;
  std::string NameOf(const FtnAddress& a) const;  // the roster's name, or the address
};

// Reads the league file. On failure gives nothing and sets `error` to a line
// a sysop can act on ("league.cfg line 4: coordinator: not an FTN address").
// `complete` false takes a file still without the coordinator's key or the
// roster (for making this board's key first).
std::optional<LeagueConfig> ReadLeagueConfig(const std::string& path, std::string& error,
                                             bool complete = true);

// The file the mailer sends from for `to`: in the BinkleyTerm-style outbound
// a node's attaches are NNNNFFFF.?lo (net and node in hex) in the outbound of
// its zone (`outbound` for the default zone, `outbound`.zzz in hex for
// others), a point's 0000PPPP.?lo in NNNNFFFF.pnt/. The busy flag is the same
// name with .bsy; both paths come back without creating anything.
struct AttachPaths {
  std::string directory, flo, bsy;
};
AttachPaths OutboundPaths(const LeagueConfig& config, const FtnAddress& to);

}  // namespace game
