// The sysop's player tools: `cardix --players CONFIG` (the month's table as
// text), `--rename-player CONFIG OLD NEW` and `--remove-player CONFIG NAME`.
// Each works on CARDIX.DAT of the current directory (the door's directory)
// under the data file's lock, and each change is logged in the sysop's log.
#pragma once

#include <string>
#include <vector>

#include "game/player_file.h"
#include "platform/clock.h"

namespace game {

// args[0] is the tool's name. Exit code 0 when done, 1 otherwise (with the
// reason on standard error).
int RunPlayerTool(const std::vector<std::string>& args, platform::Clock& clock);

// ---- The pieces, for tests ----

// The table as text: a heading, then one line per player that is not an
// empty row (row 1, last month's champion, first), names as stored with
// control bytes blanked.
std::string PlayersText(const PlayerTable& table);

// The row (1 to 50) of the player `name` names: the row whose stored name
// is `name` (trailing blanks aside), else the one row whose name is the
// same ignoring letter case and runs of blanks. 0 when no row is, -1 when
// several are. Empty rows are never found.
int FindPlayerRow(const PlayerTable& table, const std::string& name);

// Why `name` cannot be stored as a player's name (empty, longer than 25
// characters, control bytes, or read as an empty row); empty when it can.
std::string PlayerNameProblem(const std::string& name);

// Removes the player of `row`: rows 2 to 50 move up behind it and row 50
// becomes empty (dated `today`), so no empty row stands before a player;
// row 1 (last month's champion) becomes an empty row that keeps its dates,
// the month the table belongs to.
void RemovePlayerRow(PlayerTable& table, int row, const std::string& today);

}  // namespace game
