// The game server's systemd units as the package ships them: each one read
// by systemd's own checker (systemd-analyze verify works on unit files
// without a running systemd), with the built program in place of
// /usr/games/cardix, each one holding the limits and the confinement a
// call from outside must run under, and the calls' system call filter
// letting through every call two visits of the door make (strace).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "tests/e2e/e2e_session.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

struct Unit {
  const char* name;
  std::vector<std::string> lines;  // each one a whole line of the unit
};

const std::vector<std::string> kSocket = {"Accept=yes", "WantedBy=sockets.target"};
const std::vector<std::string> kConfined = {"NoNewPrivileges=yes", "ProtectSystem=strict",
                                            "ProtectHome=yes",     "PrivateTmp=yes",
                                            "PrivateDevices=yes",  "CapabilityBoundingSet="};
const std::vector<std::string> kCall = {"StandardInput=socket",
                                        "StandardOutput=socket",
                                        "User=cardix",
                                        "Group=cardix",
                                        "WorkingDirectory=/var/games/cardix",
                                        "MemoryMax=64M",
                                        "TasksMax=4",
                                        "ReadWritePaths=/var/games/cardix",
                                        "RestrictAddressFamilies=AF_UNIX"};

std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

const Unit kUnits[] = {
    {"cardix-telnet.socket",
     Joined({kSocket, {"ListenStream=2323", "MaxConnections=32", "MaxConnectionsPerSource=4"}})},
    {"cardix-telnet@.service",
     Joined({kCall,
             kConfined,
             {"ExecStart=@CARDIX_PROGRAM@ /var/games/cardix/cardix.cfg TELNET "
              "ACCOUNTS=/var/games/cardix/accounts"}})},
    {"cardix-rlogin.socket",
     Joined({kSocket, {"ListenStream=513", "MaxConnections=32", "MaxConnectionsPerSource=16"}})},
    {"cardix-rlogin@.service", Joined({kCall,
                                       kConfined,
                                       {"ExecStart=@CARDIX_PROGRAM@ /var/games/cardix/cardix.cfg "
                                        "RLOGIN=/etc/cardix/rlogin-hosts"}})},
    {"cardix-webplay.socket",
     Joined({kSocket,
             {"ListenStream=127.0.0.1:2324", "MaxConnections=32", "MaxConnectionsPerSource=32"}})},
    {"cardix-webplay@.service",
     Joined({kCall,
             kConfined,
             {"ExecStart=@CARDIX_PROGRAM@ /var/games/cardix/cardix.cfg TELNET "
              "ACCOUNTS=/var/games/cardix/accounts"}})},
    {"cardix-web.service",
     Joined({kConfined,
             {"ExecStart=/usr/bin/websockify --web=/usr/share/cardix/web 8080 127.0.0.1:2324",
              "DynamicUser=yes", "MemoryMax=1G", "TasksMax=512", "Wants=cardix-webplay.socket",
              "WantedBy=multi-user.target"}})},
};

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

TEST(SystemdUnits, EachHoldsItsLimitsAndConfinement) {
  for (const Unit& u : kUnits) {
    SCOPED_TRACE(u.name);
    const std::string text = SourceFile(std::string("packaging/systemd/") + u.name);
    for (const std::string& line : u.lines)
      EXPECT_NE(("\n" + text).find("\n" + line + "\n"), std::string::npos) << line << "\n" << text;
  }
  // Every unit in the folder is one of the table's.
  int units = 0;
  for (const auto& e : fs::directory_iterator(fs::path(CARDIX_SOURCE_DIR) / "packaging/systemd")) {
    ++units;
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(std::any_of(std::begin(kUnits), std::end(kUnits), [&](const Unit& u) {
      return name == u.name;
    })) << name;
  }
  EXPECT_EQ(units, static_cast<int>(std::size(kUnits)));
}

// systemd-analyze verify says nothing about a sound unit; an unknown key,
// a bad value or a program that is not there it reports (on standard
// error, its exit code 0 all the same for most of them).
TEST(SystemdUnits, SystemdFindsNothingToSayAboutThem) {
  SharedDir dir("units");
  std::string names;
  for (const Unit& u : kUnits) {
    std::ofstream(fs::path(dir.path()) / u.name)
        << Replaced(SourceFile(std::string("packaging/systemd/") + u.name), "@CARDIX_PROGRAM@",
                    CARDIX_SHIPPED_PROGRAM);
    names += " ./" + Quoted(u.name);
  }
  int status = 0;
  const std::string report = RunCommand(
      "cd " + Quoted(dir.path()) + " && SYSTEMD_LOG_LEVEL=notice systemd-analyze verify --man=no" +
          names + " 2>&1",
      status);
  ASSERT_NE(status, 127) << "systemd-analyze is not installed (scripts/install-deps.sh)";
  EXPECT_EQ(status, 0) << report;
  EXPECT_EQ(report, "");

  // The checker is awake: a misspelt key is reported.
  std::ofstream(fs::path(dir.path()) / "cardix-telnet.socket")
      << Replaced(SourceFile("packaging/systemd/cardix-telnet.socket"), "MaxConnectionsPerSource",
                  "MaxConectionsPerSource");
  const std::string typo = RunCommand("cd " + Quoted(dir.path()) +
                                          " && systemd-analyze verify --man=no "
                                          "./cardix-telnet.socket 2>&1",
                                      status);
  EXPECT_NE(typo.find("MaxConectionsPerSource"), std::string::npos) << typo;
}

// The system calls of a group of systemd's, its groups within taken apart.
void AddGroup(const std::string& group, std::set<std::string>& calls) {
  int status = 0;
  std::istringstream listing(
      RunCommand("systemd-analyze syscall-filter " + Quoted(group) + " 2>&1", status));
  ASSERT_EQ(status, 0) << group;
  std::string line;
  std::getline(listing, line);  // the group's own name
  for (std::string word; listing >> word;) {
    if (word == "#") {
      std::getline(listing, line);  // a comment
    } else if (word[0] == '@') {
      AddGroup(word, calls);
    } else {
      calls.insert(word);
    }
  }
}

// What a unit's SystemCallFilter= lines let through: the sets allowed, less
// the sets after "~".
std::set<std::string> FilterOf(const std::string& unit) {
  std::set<std::string> allowed, denied;
  std::istringstream lines(unit);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("SystemCallFilter=", 0) != 0) continue;
    std::string value = line.substr(17);
    std::set<std::string>& into = value[0] == '~' ? denied : allowed;
    std::istringstream words(value[0] == '~' ? value.substr(1) : value);
    for (std::string word; words >> word;) {
      if (word[0] == '@')
        AddGroup(word, into);
      else
        into.insert(word);
    }
  }
  for (const std::string& call : denied) allowed.erase(call);
  return allowed;
}

// Two visits of the door on one directory, the second replacing the data
// file and the bulletins the first wrote (their group kept with fchown),
// each under strace: every call either made goes through the filter of the
// units that run the calls. A call the filter stops fails with EPERM, and
// the door would lose its save.
TEST(SystemdUnits, TheCallsFilterLetsThroughEveryCallTheDoorMakes) {
  SharedDir dir("units-calls");
  std::set<std::string> used;
  for (int visit = 1; visit <= 2; ++visit) {
    SCOPED_TRACE("visit " + std::to_string(visit));
    const std::string trace = dir.path() + "/trace" + std::to_string(visit);
    Options o;
    o.line = Line::kStdio;
    o.work_dir = dir.path();
    o.program = "/usr/bin/strace";
    o.files["NODE.CFG"] =
        "DOOR.SYS\nCardix Test BBS\nJane\nSysop\n0\n3\n1\nBULLETIN.TXT\nBULLETIN.ANS\n";
    o.files["DOOR.SYS"] = DoorSysFor(visit == 1 ? "ANN ARBOR" : "BEN BROWN");
    o.faketime = std::string("@2026-12-22 10:00:00") + kFastClock;
    // LeakSanitizer cannot run under ptrace: a sanitizer build leaves it out.
    o.env = {"ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"};
    auto s = Session::Start({"-f", "-qq", "-o", trace, CARDIX_PROGRAM, "NODE.CFG"}, o);
    ASSERT_TRUE(s->Started());
    Player p(*s, 22, 12, 0.3);
    ASSERT_TRUE(p.Expect("Your Choice ?", 30) && p.Key("3") && p.Dealt());
    ASSERT_GT(p.ScoreGroup(), 0);
    ASSERT_TRUE(p.Key("Q") && p.Expect(" QUIT GAME !  YOU SURE? (Y/N) ") && p.Key("Y"));
    ASSERT_TRUE(p.Expect("DO YOU WANT TO SEE THE SCORES?") && p.Key("N"));
    ASSERT_EQ(s->WaitExit(30), 0);
    std::istringstream lines(ReadFile(trace));
    const std::regex call("^[0-9]+ +([a-z0-9_]+)\\(");
    for (std::string line; std::getline(lines, line);) {
      std::smatch m;
      if (std::regex_search(line, m, call)) used.insert(m[1]);
    }
  }
  ASSERT_TRUE(used.count("rename") || used.count("renameat2")) << "no save was traced";
  EXPECT_TRUE(used.count("fchown")) << "the second visit keeps the files' group";
  for (const char* name :
       {"cardix-telnet@.service", "cardix-rlogin@.service", "cardix-webplay@.service"}) {
    SCOPED_TRACE(name);
    const std::set<std::string> allowed =
        FilterOf(SourceFile(std::string("packaging/systemd/") + name));
    ASSERT_GT(allowed.size(), 100u);
    for (const std::string& c : used) EXPECT_TRUE(allowed.count(c)) << c << " is filtered out";
  }
}

}  // namespace
}  // namespace e2e
