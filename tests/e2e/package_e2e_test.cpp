// The Debian package: built by CPack from this build, its control fields
// and contents read with dpkg-deb, installed with dpkg into a fresh root
// (never onto this machine), its cardix started on the sample node it ships
// as a BBS would start it, then removed again without a trace.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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
  for (const char* path :
       {"./usr/bin/cardix", "./usr/share/man/man6/cardix.6.gz", "./usr/share/doc/cardix/README.md",
        "./usr/share/doc/cardix/sysop-guide.md", "./usr/share/doc/cardix/examples/cardix.cfg",
        "./usr/share/doc/cardix/examples/dropfiles/door.sys",
        "./usr/share/doc/cardix/examples/dropfiles/door32.sys"})
    EXPECT_NE(contents.find(std::string(path) + "\n"), std::string::npos) << path;

  // Installed into a root of its own with an empty package database; the
  // libraries it needs are this machine's, so their packages are not there.
  fs::create_directories(root / "var/lib/dpkg/info");
  fs::create_directories(root / "var/lib/dpkg/updates");
  std::ofstream(root / "var/lib/dpkg/status").close();
  const std::string dpkg = "dpkg --root=" + Quoted(root) +
                           " --force-not-root --force-depends --force-script-chrootless ";
  log = RunWithErrors(dpkg + "-i " + Quoted(deb), status);
  ASSERT_EQ(status, 0) << log;
  const fs::path program = root / "usr/bin/cardix";
  ASSERT_TRUE(fs::is_regular_file(program)) << log;
  log = RunWithErrors("dpkg-query --root=" + Quoted(root) + " -W -f='${Status}' cardix", status);
  EXPECT_EQ(log, "install ok installed");

  {
    SCOPED_TRACE("the sample node, on standard I/O as a BBS starts it");
    // The shipped examples copied as they are; the configuration's line 1
    // names one of the sample drop files, relative to where the door runs.
    const fs::path samples = root / "usr/share/doc/cardix/examples";
    const std::string config = ReadFile(samples / "cardix.cfg");
    const std::string drop_line = config.substr(0, config.find_first_of("\r\n"));
    SharedDir node("deb-node");
    const fs::path copy = fs::path(node.path()) / "examples";
    fs::copy(samples, copy, fs::copy_options::recursive);
    fs::path run_dir = node.path();
    if (!fs::exists(run_dir / drop_line)) run_dir = copy;
    ASSERT_TRUE(fs::exists(run_dir / drop_line)) << drop_line;
    fs::copy_file(copy / "cardix.cfg", run_dir / "node.cfg", fs::copy_options::overwrite_existing);
    Options o;
    o.line = Line::kStdio;
    o.program = program;
    o.work_dir = run_dir;
    auto s = Session::Start({"node.cfg"}, o);
    ASSERT_TRUE(s->Started());
    Player p(*s, 22, 12);
    ASSERT_TRUE(p.Expect("Your Choice ?")) << s->Stderr();
    ExpectMenu(*s, Side::kCaller);
    ASSERT_TRUE(p.Key("4"));
    EXPECT_EQ(s->WaitExit(), 0);
    EXPECT_TRUE(fs::exists(run_dir / "CARDIX.DAT"));
  }

  log = RunWithErrors(dpkg + "-r cardix", status);
  ASSERT_EQ(status, 0) << log;
  EXPECT_FALSE(fs::exists(program));
  EXPECT_FALSE(fs::exists(root / "usr/share/doc/cardix"));
  EXPECT_FALSE(fs::exists(root / "usr/share/man/man6/cardix.6.gz"));
}

}  // namespace
}  // namespace e2e
