// The real binary: banner, a second instance on a taken port, exit codes.
#include <gtest/gtest.h>

#include <regex>

#include "support/bridge_process.h"
#include "support/temp_folder.h"

namespace havrel {
namespace {

using testing::BridgeProcess;
using testing::TempFolder;

// The first instance takes a free port; the second, sharing its data folder, must fail to bind it,
// exit with 1, print the bind error as its only standard-error line, append its failure to the
// shared startup log and write an error page.
TEST(BridgeProcess, SecondInstanceOnTakenPortFails) {
  TempFolder data;
  std::string port = std::to_string(testing::freePort());
  std::string url = "http://127.0.0.1:" + port + "/";
  std::string bindError = "listen tcp 127.0.0.1:" + port + ": bind: address already in use";
  BridgeProcess first({{"LOCAL_HAVREL_DATA", data.path()}, {"LOCAL_HAVREL_PORT", port}});
  std::string banner = first.banner();
  EXPECT_TRUE(std::regex_match(banner, std::regex(R"(Local Havrel 0\.2\.1-[A-Z]{2} listening at )" + url))) << banner;
  // The port padded with spaces still reaches the bind as the bare port, since the expected error
  // names it without spaces.
  BridgeProcess second({{"LOCAL_HAVREL_DATA", data.path()}, {"LOCAL_HAVREL_PORT", " " + port + " "}});
  EXPECT_EQ(second.waitExit(), 1);
  EXPECT_EQ(second.standardError(), bindError + "\n");
  // Both starts write to the one log in the shared folder.
  std::string log = data.read("bridge-startup.log");
  EXPECT_NE(log.find(" starting " + url + "\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" listening " + url + "\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" listen failed: " + bindError + "\n"), std::string::npos) << log;
  std::string page = data.read("bridge-startup-error.html");
  EXPECT_NE(page.find("<code>" + bindError + "</code>"), std::string::npos);
  EXPECT_NE(page.find("<a href=\"" + url + "\">" + url + "</a>"), std::string::npos);
  EXPECT_EQ(first.waitExit(), -1);  // the first one still serves
}

// A regular file named as the data folder cannot be created as a folder, so the start fails with 1
// and names the mkdir of that path.
TEST(BridgeProcess, UnusableDataFolderExitsWithOne) {
  TempFolder data;
  data.write("file", "x");
  BridgeProcess bridge({{"LOCAL_HAVREL_DATA", data.file("file")}, {"LOCAL_HAVREL_PORT", "0"}});
  EXPECT_EQ(bridge.waitExit(), 1);
  EXPECT_NE(bridge.standardError().find("mkdir " + data.file("file")), std::string::npos);
}

}  // namespace
}  // namespace havrel
