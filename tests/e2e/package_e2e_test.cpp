// The Debian package: built by CPack from this build, its control fields
// and contents read with dpkg-deb, judged by lintian, installed with dpkg
// into a fresh root (never onto this machine), a node directory made with
// its cardix --init and the door started there as a BBS would start it,
// then removed again without a trace.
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

// Runs a shell command; its standard output and standard error together.
std::string RunWithErrors(const std::string& command, int& status) {
  return RunCommand(command + " 2>&1", status);
}

TEST(DebianPackage, InstallsRunsOnTheSampleNodeAndRemovesCleanly) {
  SharedDir scratch("deb");
  const fs::path out = fs::path(scratch.path()) / "out", root = fs::path(scratch.path()) / "root";
  int status = 0;
  std::string log = RunWithErrors(std::string(CARDIX_CPACK) + " -G DEB -B " + Quoted(out.string()) +
                                      " --config " + Quoted(CARDIX_CPACK_CONFIG),
                                  status);
  ASSERT_EQ(status, 0) << log;
  fs::path deb;
  for (const auto& e : fs::directory_iterator(out))
    if (e.path().extension() == ".deb") deb = e.path();
  ASSERT_FALSE(deb.empty()) << log;
  const std::string dpkg_deb = "dpkg-deb ";

  // The control fields: the runtime libraries as dependencies, found by
  // dpkg-shlibdeps, each of them installed on this machine.
  const std::string fields =
      RunWithErrors(dpkg_deb + "-f " + Quoted(deb) + " Package Depends", status);
  ASSERT_EQ(status, 0) << fields;
  EXPECT_NE(fields.find("Package: cardix\n"), std::string::npos) << fields;
#if CARDIX_SHIPPED_STATIC
  // A static PIE needs no runtime library: the package depends on nothing.
  EXPECT_EQ(fields.find("Depends:"), std::string::npos) << fields;
  const std::string depends;
#else
  for (const char* lib : {"libc6", "libstdc++6", "libncursesw6", "libtelnet2"})
    EXPECT_NE(fields.find(lib), std::string::npos) << lib << " in " << fields;
  const std::string depends = fields.substr(fields.find("Depends:") + 8);
#endif
  std::string names;
  std::istringstream list(depends);
  for (std::string item; std::getline(list, item, ',');) {
    std::istringstream words(item);
    std::string name;
    words >> name;
    if (!name.empty()) names += " " + name;
  }
  std::string installed = RunWithErrors("dpkg-query -W -f='${Status}\\n'" + names, status);
  EXPECT_EQ(status, 0) << "not installed here:" << names << "\n" << installed;

  // The files, where Debian keeps them.
  const std::string contents = RunWithErrors(dpkg_deb + "-c " + Quoted(deb), status);
  ASSERT_EQ(status, 0) << contents;
  for (const char* path : {"./usr/games/cardix",
                           "./usr/share/man/man6/cardix.6.gz",
                           "./usr/share/doc/cardix/copyright",
                           "./usr/share/doc/cardix/changelog.gz",
                           "./usr/share/doc/cardix/README.md",
                           "./usr/share/doc/cardix/sysop-guide.md",
                           "./usr/share/doc/cardix/league.md",
                           "./usr/share/doc/cardix/examples/cardix.cfg",
                           "./usr/share/doc/cardix/examples/dropfiles/door.sys",
                           "./usr/share/doc/cardix/examples/dropfiles/door32.sys",
                           "./usr/share/doc/cardix/game-server.md",
                           "./usr/share/doc/cardix/game-server-login.md",
                           "./usr/share/doc/cardix/examples/ssh/cardix.conf",
                           "./usr/share/cardix/web/index.html",
                           "./usr/share/cardix/web/cardix.js",
                           "./usr/share/cardix/web/telnet.js",
                           "./usr/lib/systemd/system/cardix-telnet.socket",
                           "./usr/lib/systemd/system/cardix-telnet@.service",
                           "./usr/lib/systemd/system/cardix-rlogin.socket",
                           "./usr/lib/systemd/system/cardix-rlogin@.service",
                           "./usr/lib/systemd/system/cardix-webplay.socket",
                           "./usr/lib/systemd/system/cardix-webplay@.service",
                           "./usr/lib/systemd/system/cardix-web.service",
                           "./usr/lib/sysusers.d/cardix.conf",
                           "./usr/lib/tmpfiles.d/cardix.conf"})
    EXPECT_NE(contents.find(std::string(path) + "\n"), std::string::npos) << path;
  EXPECT_EQ(contents.find("./usr/bin/"), std::string::npos) << contents;
  // The units are only shipped: none is enabled (no link in a .wants).
  EXPECT_EQ(contents.find(".wants/"), std::string::npos) << contents;
  // The web page's links to what Debian packages, relative; each target
  // is on this machine (scripts/install-deps.sh installs the packages).
  for (const auto& [link, target] : std::vector<std::pair<std::string, std::string>>{
           {"xterm", "../../nodejs/xterm"},
           {"xterm.css", "../../javascript/xterm/xterm.css"},
           {"vga.ttf", "../../fonts/pc/Px_IBM_VGA8.ttf"}}) {
    EXPECT_NE(contents.find("./usr/share/cardix/web/" + link + " -> " + target + "\n"),
              std::string::npos)
        << link << "\n"
        << contents;
    EXPECT_TRUE(fs::exists((fs::path("/usr/share/cardix/web") / target).lexically_normal()))
        << target;
  }
  const std::string suggests = RunWithErrors(dpkg_deb + "-f " + Quoted(deb) + " Suggests", status);
  for (const char* p : {"websockify", "node-xterm", "libjs-xterm", "fonts-pc"})
    EXPECT_NE(suggests.find(p), std::string::npos) << p << " in " << suggests;
  const std::string section = RunWithErrors(dpkg_deb + "-f " + Quoted(deb) + " Section", status);
  EXPECT_EQ(section, "games\n");

  // lintian's errors: none but what a statically linked program brings
  // (the libraries it carries inside). lintian not there fails the test.
  {
    const std::string report = RunWithErrors("lintian --no-cfg " + Quoted(deb), status);
    ASSERT_NE(status, 127) << "lintian is not installed (scripts/install-deps.sh): " << report;
    ASSERT_NE(status, -1) << report;
    std::set<std::string> expected_errors;
#if CARDIX_SHIPPED_STATIC
    expected_errors = {"embedded-library"};
#endif
    std::istringstream lines(report);
    int seen = 0;
    for (std::string line; std::getline(lines, line);) {
      std::smatch m;
      if (!std::regex_search(line, m, std::regex("^([EWIPXNO]): cardix: ([a-z0-9-]+)"))) continue;
      ++seen;
      if (m[1] == "E") {
        EXPECT_TRUE(expected_errors.count(m[2])) << line << "\n" << report;
      }
    }
    // lintian failing before it judged anything must not pass for clean.
    if (seen == 0) {
      EXPECT_EQ(status, 0) << report;
    }
  }

  // Installed into a root of its own with an empty package database; the
  // libraries it needs are this machine's, so their packages are not there.
  fs::create_directories(root / "etc");
  fs::create_directories(root / "var/lib/dpkg/info");
  fs::create_directories(root / "var/lib/dpkg/updates");
  std::ofstream(root / "var/lib/dpkg/status").close();
  const std::string dpkg = "dpkg --root=" + Quoted(root) +
                           " --force-not-root --force-depends --force-script-chrootless ";
  log = RunWithErrors(dpkg + "-i " + Quoted(deb), status);
  ASSERT_EQ(status, 0) << log;
  const fs::path program = root / "usr/games/cardix";
  ASSERT_TRUE(fs::is_regular_file(program)) << log;
  log = RunWithErrors("dpkg-query --root=" + Quoted(root) + " -W -f='${Status}' cardix", status);
  EXPECT_EQ(log, "install ok installed");

  {
    SCOPED_TRACE("the game server's user and directory, made when the package is configured");
    const std::string passwd = ReadFile((root / "etc/passwd").string());
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        passwd, m,
        std::regex("(^|\n)cardix:x:([0-9]+):([0-9]+):Cardix game server:/var/games/cardix:"
                   "/usr/sbin/nologin\n")))
        << passwd;
    EXPECT_LT(std::stoi(m[2]), 1000) << "a system user";
    EXPECT_NE(ReadFile((root / "etc/group").string()).find("cardix:x:" + m[3].str() + ":"),
              std::string::npos);
    EXPECT_TRUE(fs::is_directory(root / "var/games/cardix"));
    // The program's path in the units is where the package put it.
    EXPECT_NE(ReadFile((root / "usr/lib/systemd/system/cardix-telnet@.service").string())
                  .find("\nExecStart=/usr/games/cardix /var/games/cardix/cardix.cfg TELNET "),
              std::string::npos);
  }

  const fs::path docs = root / "usr/share/doc/cardix";
  {
    SCOPED_TRACE("the files the man page names");
    const std::string man = RunWithErrors(
        "gzip -dc " + Quoted((root / "usr/share/man/man6/cardix.6.gz").string()), status);
    ASSERT_EQ(status, 0) << man;
    const std::string see_also = man.substr(man.find(".SH SEE ALSO"));
    std::regex path_pattern("/usr/share/doc/cardix/[A-Za-z0-9_./-]*[A-Za-z0-9_/]");
    int named = 0;
    for (std::sregex_iterator i(see_also.begin(), see_also.end(), path_pattern), end; i != end;
         ++i, ++named)
      EXPECT_TRUE(fs::exists(root / i->str().substr(1))) << i->str();
    EXPECT_GE(named, 3) << see_also;
  }
  {
    SCOPED_TRACE("the copyright file, made from LICENSE");
    const std::string copyright = ReadFile(docs / "copyright");
    EXPECT_EQ(
        copyright.rfind(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0),
        0u)
        << copyright;
    EXPECT_NE(copyright.find("\nCopyright: 2027 The Cardix developers\nLicense: Expat\n"),
              std::string::npos)
        << copyright;
    // Every line of the licence's terms, indented, an empty one as " .".
    const std::string license = SourceFile("LICENSE");
    std::istringstream terms(license.substr(license.find("Permission is hereby granted")));
    for (std::string line; std::getline(terms, line);)
      EXPECT_NE(copyright.find("\n " + (line.empty() ? "." : line) + "\n"), std::string::npos)
          << line;
  }

  {
    SCOPED_TRACE("a node made with --init, on standard I/O as a BBS starts it");
    SharedDir scratch_node("deb-node");
    const fs::path node = fs::path(scratch_node.path()) / "bbs/doors/cardix";
    log = RunWithErrors(Quoted(program.string()) + " --init " + Quoted(node.string()), status);
    ASSERT_EQ(status, 0) << log;
    // The very files shipped as examples.
    for (const char* name : {"cardix.cfg", "dropfiles/door.sys"})
      EXPECT_EQ(ReadFile(node / name), ReadFile(docs / "examples" / name)) << name;
    Options o;
    o.line = Line::kStdio;
    o.program = program;
    o.work_dir = node;
    auto s = Session::Start({"cardix.cfg"}, o);
    ASSERT_TRUE(s->Started());
    Player p(*s, 22, 12);
    ASSERT_TRUE(p.Expect("Your Choice ?")) << s->Stderr();
    ExpectMenu(*s, Side::kCaller);
    ASSERT_TRUE(p.Key("4"));
    EXPECT_EQ(s->WaitExit(), 0);
    EXPECT_TRUE(fs::exists(node / "CARDIX.DAT"));
    EXPECT_EQ(s->Stderr(), "");
  }

  log = RunWithErrors(dpkg + "-r cardix", status);
  ASSERT_EQ(status, 0) << log;
  // Nothing the package put there is left, not even an empty directory:
  // only dpkg's own database, and what is the sysop's: the cardix user
  // (the system's user files) and the game directory.
  std::vector<std::string> left;
  for (auto i = fs::recursive_directory_iterator(root); i != fs::recursive_directory_iterator();
       ++i) {
    const std::string path = fs::relative(i->path(), root).string();
    if (path == "var" || path == "var/lib" || path.rfind("var/lib/dpkg", 0) == 0) continue;
    if (path == "etc" || path == "var/games" || path == "var/games/cardix") continue;
    if (path.rfind("etc/", 0) == 0 &&
        std::regex_match(path, std::regex("etc/(passwd|group|shadow|gshadow)-?|etc/\\.pwd\\.lock")))
      continue;
    left.push_back(path);
  }
  EXPECT_TRUE(left.empty()) << testing::PrintToString(left);
}

}  // namespace
}  // namespace e2e
