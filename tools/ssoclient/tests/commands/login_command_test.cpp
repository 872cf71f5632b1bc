#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/service_fixture.h"

namespace SsoClient::Tool::Testing {
namespace {

using testing::HasSubstr;
using testing::Not;

class LoginCommandTest : public ServiceTest {};

TEST_F(LoginCommandTest, WritesTheTokenToAPrivateFileAndSaysWhoItIsFor) {
  const ToolResult result = RunTool(PasswordLogin({"--output", PathOf("token")}));
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_THAT(result.out, HasSubstr("alice@EXAMPLE.COM: bearer token, valid for"));
  EXPECT_THAT(result.out, HasSubstr("written to " + PathOf("token")));
  EXPECT_THAT(result.out, Not(HasSubstr("Assertion")));
  EXPECT_THAT(result.out, Not(HasSubstr("note:")));
  EXPECT_EQ(result.err, "");
  EXPECT_THAT(Content(PathOf("token")), HasSubstr("alice"));
  EXPECT_EQ(ModeOf(PathOf("token")), 0600U);
}

TEST_F(LoginCommandTest, WithoutAFileTheTokenIsTheOutput) {
  const ToolResult result = RunTool(PasswordLogin());
  EXPECT_EQ(result.status, 0);
  EXPECT_THAT(result.out, HasSubstr("Assertion"));
  EXPECT_THAT(result.err, HasSubstr("alice@EXAMPLE.COM"));
  EXPECT_THAT(result.err, Not(HasSubstr("Assertion")));
}

TEST_F(LoginCommandTest, ATerminalNeverShowsTheToken) {
  for (const std::vector<std::string>& output : {std::vector<std::string>{}, {"-o", "-"}}) {
    ToolOptions options;
    options.arguments = PasswordLogin(output);
    options.hasTerminal = true;
    options.out = Stream::kTerminal;
    const ToolResult result = RunTool(options);
    EXPECT_EQ(result.status, 2);
    EXPECT_THAT(result.err, HasSubstr("--output"));
    EXPECT_EQ(result.terminal, "");
  }
  EXPECT_TRUE(Sts().Requests().empty());
}

TEST_F(LoginCommandTest, JsonHasWhatTheTokenSaysButNotTheToken) {
  const ToolResult result = RunTool(PasswordLogin({"--json", "-o", PathOf("token")}));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  const nlohmann::json json = result.Json();
  EXPECT_EQ(json["command"], "login");
  EXPECT_EQ(json["status"], "done");
  EXPECT_EQ(json["output"], PathOf("token"));
  EXPECT_EQ(json["token"]["subject"]["name"], "alice");
  EXPECT_EQ(json["token"]["confirmation"], "bearer");
  EXPECT_EQ(json["deviations"], nlohmann::json::array());
  EXPECT_THAT(result.out, Not(HasSubstr("Assertion")));
  EXPECT_THAT(result.out, Not(HasSubstr("SignatureValue")));

  const ToolResult both = RunTool(PasswordLogin({"--json"}));
  EXPECT_EQ(both.status, 2);
  EXPECT_EQ(both.Json()["error"]["kind"], "output-json");
}

TEST_F(LoginCommandTest, AsksForWhatTheOptionsSay) {
  const ToolResult result = RunTool(PasswordLogin(
      {"--json", "-o", PathOf("token"), "--lifetime", "8h", "--renewable", "--delegable",
       "--audience", "https://a.example", "--audience", "https://b.example"}));
  ASSERT_EQ(result.status, 0) << result.out;
  const nlohmann::json token = result.Json()["token"];
  EXPECT_EQ(token["lifetime"], 8 * 3600);
  EXPECT_EQ(token["isRenewable"], true);
  EXPECT_EQ(token["isDelegable"], true);
  EXPECT_EQ(token["audiences"], nlohmann::json({"https://a.example", "https://b.example"}));
}

TEST_F(LoginCommandTest, SaysWhatIsNotAsAskedFor) {
  DevSts::AssertionOptions options;
  options.maxLifetime = std::chrono::hours(1);
  options.renewCount = 0;
  Sts().SetAssertionOptions(options);
  const std::vector<std::string> wishes{"--lifetime", "8h", "--renewable", "-o", PathOf("token")};
  const ToolResult text = RunTool(PasswordLogin(wishes));
  EXPECT_EQ(text.status, 0);
  EXPECT_THAT(text.out, HasSubstr("note: lifetime: asked for 8 h"));
  EXPECT_THAT(text.out, HasSubstr("note: renewable: asked for yes, issued no"));
  const nlohmann::json json = RunTool(PasswordLogin(Joined(wishes, {"--json"}))).Json();
  ASSERT_EQ(json["deviations"].size(), 2U);
  EXPECT_EQ(json["deviations"][0]["field"], "lifetime");
  EXPECT_EQ(json["deviations"][1]["field"], "renewable");
}

TEST_F(LoginCommandTest, AStartThatIsSetBackIsNotAnotherLifetime) {
  DevSts::AssertionOptions options;
  options.notBeforeOffset = std::chrono::minutes(5);
  Sts().SetAssertionOptions(options);
  const nlohmann::json json = RunTool(PasswordLogin({"--json", "-o", PathOf("token")})).Json();
  EXPECT_EQ(json["token"]["lifetime"], 3600 + 300);
  EXPECT_EQ(json["deviations"], nlohmann::json::array());
}

TEST_F(LoginCommandTest, AKeyGivesATokenThatIsBoundToIt) {
  const nlohmann::json json = RunTool(KeyLogin({"--json", "-o", PathOf("token")})).Json();
  EXPECT_EQ(json["token"]["subject"]["name"], "machine");
  EXPECT_EQ(json["token"]["confirmation"], "holder-of-key");
  EXPECT_EQ(json["deviations"], nlohmann::json::array());

  const nlohmann::json both =
      RunTool(PasswordLogin(Joined(Key(), {"--json", "-o", PathOf("token")}))).Json();
  EXPECT_EQ(both["token"]["subject"]["name"], "alice");
  EXPECT_EQ(both["token"]["confirmation"], "holder-of-key");
  const nlohmann::json bearer =
      RunTool(PasswordLogin(Joined(Key(), {"--bearer", "--json", "-o", PathOf("token")}))).Json();
  EXPECT_EQ(bearer["token"]["confirmation"], "bearer");
  EXPECT_EQ(bearer["deviations"], nlohmann::json::array());
}

TEST_F(LoginCommandTest, ActsOnBehalfOfTheSubjectOfAToken) {
  const std::string alice = LogIn("alice", PasswordLogin({"--delegable"}));
  const ToolResult result = RunTool(KeyLogin({"--json", "-o", PathOf("both"), "--act-as", alice}));
  ASSERT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(result.Json()["token"]["subject"]["name"], "alice");
  EXPECT_EQ(result.Json()["deviations"], nlohmann::json::array());
}

TEST_F(LoginCommandTest, ThePasswordComesFromADescriptor) {
  ToolOptions options;
  options.arguments =
      Command("login", {"--user", "alice@EXAMPLE.COM", "--password-fd", "7", "-o", PathOf("t")});
  options.descriptors[7] = "secret\nnot this\n";
  EXPECT_EQ(RunTool(options).status, 0);
  options.descriptors[7] = "wrong\n";
  const ToolResult wrong = RunTool(options);
  EXPECT_EQ(wrong.status, 1);
  EXPECT_THAT(wrong.err, Not(HasSubstr("wrong")));
  options.descriptors[7] = "\n";
  EXPECT_EQ(RunTool(options).status, 4);
  options.descriptors.clear();
  EXPECT_EQ(RunTool(options).status, 4);
}

TEST_F(LoginCommandTest, APasswordFileOfOthersIsRefusedUnlessAsked) {
  chmod(PathOf("password").c_str(), 0644);
  const ToolResult open = RunTool(PasswordLogin({"-o", PathOf("token"), "--json"}));
  EXPECT_EQ(open.status, 4);
  EXPECT_EQ(open.Json()["error"]["kind"], "password-file-open");
  EXPECT_EQ(RunTool(PasswordLogin({"-o", PathOf("token"), "--allow-open-files"})).status, 0);
}

TEST_F(LoginCommandTest, WithoutASigningCertificateThereIsNoLogin) {
  const ToolResult result = RunTool(UntrustedCommand(
      "login", {"--user", "alice@EXAMPLE.COM", "--password-file", PathOf("password")}));
  EXPECT_EQ(result.status, 2);
  EXPECT_THAT(result.err, HasSubstr("--sts-certificate"));
  EXPECT_TRUE(Sts().Requests().empty());
}

TEST_F(LoginCommandTest, OptionsThatExcludeEachOtherAreAWrongCommandLine) {
  const std::vector<std::vector<std::string>> wrong{
      Command("login"),
      Command("login", {"--password-file", PathOf("password")}),
      PasswordLogin({"--kerberos"}),
      PasswordLogin({"--password-fd", "0"}),
      PasswordLogin({"--holder-of-key"}),
      KeyLogin({"--bearer"}),
      KeyLogin({"--bearer", "--holder-of-key"}),
      Command("login", {"--key", PathOf("machine.key")}),
      Command("login", {"--certificate", PathOf("machine.pem")}),
      PasswordLogin({"--ccache", "FILE:x"}),
      PasswordLogin({"--lifetime", "0"}),
      PasswordLogin({"--lifetime", "8 weeks"}),
      PasswordLogin({"--password", "secret"}),
      {"login", "--url", Sts().HttpUrl(), "--sts-certificate", PathOf("sts.pem"), "--user", "alice",
       "--password-file", PathOf("password")},
      {"login", "--url", "https://user:hunter2@sts.example", "--sts-certificate", PathOf("sts.pem"),
       "--user", "alice", "--password-file", PathOf("password")}};
  for (const auto& arguments : wrong) {
    const ToolResult result = RunTool(arguments);
    EXPECT_EQ(result.status, 2) << testing::PrintToString(arguments) << result.err;
    EXPECT_NE(result.err, "");
    EXPECT_EQ(result.out, "");
    EXPECT_THAT(result.err, Not(HasSubstr("hunter2")));
  }
  EXPECT_TRUE(Sts().Requests().empty());
}

TEST_F(LoginCommandTest, HttpIsAcceptedOnlyWhenAsked) {
  const ToolResult result = RunTool(
      {"login", "--url", Sts().HttpUrl(), "--allow-http", "--sts-certificate", PathOf("sts.pem"),
       "--user", "alice@EXAMPLE.COM", "--password-file", PathOf("password"), "-o", PathOf("t")});
  EXPECT_EQ(result.status, 0) << result.err;
}

TEST_F(LoginCommandTest, TheEnvironmentNamesServiceAndTrust) {
  ToolOptions options;
  options.arguments = {"login",           "--user",           "alice@EXAMPLE.COM",
                       "--password-file", PathOf("password"), "--output",
                       PathOf("token")};
  EXPECT_EQ(RunTool(options).status, 2);
  options.environment = {{"SSOCLIENT_URL", Sts().HttpsUrl()},
                         {"SSOCLIENT_CA", PathOf("ca.pem")},
                         {"SSOCLIENT_STS_CERTIFICATE", PathOf("sts.pem")}};
  EXPECT_EQ(RunTool(options).status, 0);
}

TEST_F(LoginCommandTest, AFailedWriteKeepsTheOldFile) {
  WritePrivate("token", "old");
  const auto before = FilesInFolder();
  ToolOptions options;
  options.arguments = PasswordLogin({"-o", PathOf("token"), "--json"});
  options.prepare = [] {
    const rlimit small{.rlim_cur = 100, .rlim_max = 100};
    setrlimit(RLIMIT_FSIZE, &small);
  };
  const ToolResult result = RunTool(options);
  EXPECT_EQ(result.status, 4);
  EXPECT_EQ(result.Json()["error"]["kind"], "output-file");
  EXPECT_EQ(Content(PathOf("token")), "old");
  EXPECT_EQ(FilesInFolder(), before);
}

TEST_F(LoginCommandTest, ASignalDuringTheWriteLeavesTheWholeTokenAndNoOtherFile) {
  std::vector<std::string> after = FilesInFolder();
  after.emplace_back("token");
  for (const int signal : {SIGTERM, SIGALRM, SIGXCPU, SIGUSR1}) {
    unlink(PathOf("token").c_str());
    ToolOptions options;
    options.arguments = PasswordLogin({"-o", PathOf("token")});
    // The system sends the signal when a file is created in the folder.
    options.prepare = [folder = PathOf(""), signal] {
      const int watched = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
      fcntl(watched, F_SETSIG, signal);
      fcntl(watched, F_NOTIFY, DN_CREATE);
    };
    EXPECT_EQ(RunTool(options).signal, signal);
    EXPECT_THAT(Content(PathOf("token")), testing::EndsWith("Assertion>\n"));
    EXPECT_EQ(FilesInFolder(), after) << signal;
  }
}

TEST_F(LoginCommandTest, NothingIsSentForAnOutputThatCannotBeWritten) {
  EXPECT_EQ(RunTool(PasswordLogin({"-o", PathOf("none/token")})).status, 4);
  EXPECT_EQ(RunTool(PasswordLogin({"-o", "/dev/null"})).status, 4);
  EXPECT_TRUE(Sts().Requests().empty());
}

TEST_F(LoginCommandTest, LostOutputIsAFailure) {
  for (const Stream out : {Stream::kFull, Stream::kClosed}) {
    ToolOptions options;
    options.arguments = PasswordLogin();
    options.out = out;
    const ToolResult token = RunTool(options);
    EXPECT_EQ(token.status, 4);
    EXPECT_THAT(token.err, HasSubstr("standard output"));
    options.arguments = PasswordLogin({"-o", PathOf("token"), "--json"});
    EXPECT_EQ(RunTool(options).status, 4);
    EXPECT_THAT(Content(PathOf("token")), HasSubstr("Assertion"));
  }
  ToolOptions options;
  options.arguments = PasswordLogin();
  ToolProcess broken(options);
  broken.CloseOutput();
  const ToolResult result = broken.Finish();
  EXPECT_EQ(result.status, 4);
  EXPECT_EQ(result.signal, 0);
}

TEST_F(LoginCommandTest, TheHelpBeginsWithAnExample) {
  for (const char* const command : {"login", "renew", "validate", "exchange"}) {
    const ToolResult result = RunTool({command, "--help"});
    EXPECT_EQ(result.status, 0);
    EXPECT_THAT(result.out.substr(0, 100), HasSubstr(std::string("ssoclient ") + command));
  }
}

}  // namespace
}  // namespace SsoClient::Tool::Testing
