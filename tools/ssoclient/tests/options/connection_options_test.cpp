#include "options/connection_options.h"

#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <gtest/gtest.h>

#include "failure.h"
#include "support/temporary_file.h"

namespace SsoClient::Tool {
namespace {

ConnectionOptions Parse(std::vector<std::string> reversed) {
  ConnectionOptions options;
  CLI::App app;
  options.AddTo(app);
  app.parse(reversed);
  return options;
}

std::string KindOf(const ConnectionOptions& options) {
  try {
    options.Address();
  } catch (const ToolException& exception) {
    EXPECT_EQ(exception.GetFailure().status, ExitStatus::kUsage);
    return exception.GetFailure().kind;
  }
  return "";
}

TEST(ConnectionOptionsTest, SplitsTheUrl) {
  const ConnectionOptions options = Parse({"https://sts.example:8443/a?b", "--url"});
  const ServiceAddress address = options.Address();
  EXPECT_EQ(address.host, "sts.example");
  EXPECT_EQ(address.port, 8443);
  EXPECT_EQ(address.target, "/a?b");
  EXPECT_TRUE(address.isHttps);
  EXPECT_EQ(options.timeoutSec, 30);
}

TEST(ConnectionOptionsTest, AMalformedUrlIsAWrongCommandLineAndNotRepeated) {
  const ConnectionOptions options = Parse({"https://user:hunter2@sts.example/", "--url"});
  EXPECT_EQ(KindOf(options), "bad-url");
  try {
    options.Address();
  } catch (const ToolException& exception) {
    EXPECT_EQ(std::string(exception.what()).find("hunter2"), std::string::npos);
  }
  EXPECT_EQ(KindOf(Parse({"ftp://sts.example", "--url"})), "bad-url");
  EXPECT_EQ(KindOf(Parse({"https://sts.example", "--url"})), "");
}

TEST(ConnectionOptionsTest, TheTimeoutIsADurationInItsRange) {
  for (const std::string wrong :
       {"0", "-1", "nan", "inf", "3601", "x", "1 s", "1x", "0s", "61m", "1.5s", ""}) {
    EXPECT_THROW(Parse({wrong, "--timeout", "https://a", "--url"}), CLI::ParseError) << wrong;
  }
  EXPECT_EQ(Parse({"0.5", "--timeout", "https://a", "--url"}).timeoutSec, 0.5);
  EXPECT_EQ(Parse({"3600", "--timeout", "https://a", "--url"}).timeoutSec, 3600);
  EXPECT_EQ(Parse({"2s", "--timeout", "https://a", "--url"}).timeoutSec, 2);
  EXPECT_EQ(Parse({"1h", "--timeout", "https://a", "--url"}).timeoutSec, 3600);
}

TEST(ConnectionOptionsTest, EachCaFileHasAnOption) {
  const ConnectionOptions options = Parse({"b.pem", "--ca", "a.pem", "--ca", "https://a", "--url"});
  EXPECT_EQ(options.caFiles, (std::vector<std::string>{"a.pem", "b.pem"}));
}

TEST(ConnectionOptionsTest, AFileThatCannotBeLoadedIsALocalFailure) {
  const Tarnik::Testing::TemporaryFile notPem("nothing");
  ConnectionOptions options;
  for (const std::string& path : {std::string("/nonexistent/ca.pem"), notPem.Path()}) {
    options.caFiles = {path};
    try {
      options.MakeSslContext();
      ADD_FAILURE() << path;
    } catch (const ToolException& exception) {
      EXPECT_EQ(exception.GetFailure().status, ExitStatus::kLocal);
      EXPECT_EQ(exception.GetFailure().kind, "tls-files");
      EXPECT_NE(exception.GetFailure().message.find(path), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace SsoClient::Tool
