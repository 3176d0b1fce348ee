// The game server's systemd units as the package ships them: each one read
// by systemd's own checker (systemd-analyze verify works on unit files
// without a running systemd), with the built program in place of
// /usr/games/cardix, and each one holding the limits and the confinement a
// call from outside must run under.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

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
              "DynamicUser=yes", "MemoryMax=256M", "TasksMax=64", "Wants=cardix-webplay.socket",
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

}  // namespace
}  // namespace e2e
