// Findings about the URL, DNS and TCP, each produced for real.
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "devsts/certificates.h"
#include "devsts/server.h"
#include "support/doctor_run.h"
#include "support/peer.h"
#include "support/temporary_file.h"

namespace SsoClient::Tool::Testing {
namespace {

using Tarnik::Testing::TemporaryFile;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

DevSts::CertificateSpec CaSpec() {
  DevSts::CertificateSpec spec;
  spec.commonName = "CA";
  spec.isAuthority = true;
  return spec;
}

TEST(DoctorNetworkTest, AMalformedUrlIsNotRepeated) {
  const DoctorRun run = RunDoctor("https://user:hunter2@sts.example/sts");
  ExpectFailure(run, "options", "bad-url", 2, "dns");
  EXPECT_THAT(run.Text(), Not(HasSubstr("hunter2")));
  EXPECT_THAT(run.Steps(), ElementsAre("options", "trust", "credentials", "dns", "tcp", "tls",
                                       "certificate", "http", "clock", "sts", "login", "token"));
}

TEST(DoctorNetworkTest, PortsThatDoNotFitTheSchemeAreWarnings) {
  ExpectWarning(RunDoctor("http://[ff02::1]:443/sts"), "options", "http-with-https-port");
  ExpectWarning(RunDoctor("https://[ff02::1]:80/sts"), "options", "https-with-http-port");
  EXPECT_EQ(RunDoctor("https://[ff02::1]/sts").Finding("options"), "ok");
}

TEST(DoctorNetworkTest, ARefusedConnectionIsFound) {
  std::string url;
  {
    const ListeningSocket closed(1);
    url = closed.Url();
  }
  const DoctorRun run = RunDoctor(url);
  ExpectFailure(run, "tcp", "refused", 3, "tls");
  EXPECT_EQ(run.Detail("tcp", "/connections/0/isConnected"), "false");
}

TEST(DoctorNetworkTest, ABlackholeTakesOnlyAThirdOfTheTime) {
  const Blackhole blackhole;
  // With one CA, whose file is read quickly.
  const TemporaryFile ca(DevSts::MakeCertificate(CaSpec()).certificatePem);
  const DoctorRun run = RunDoctor(blackhole.Url(), {"--timeout", "1.5", "--ca", ca.Path()});
  ExpectFailure(run, "tcp", "tcp-timed-out", 3, "tls");
  EXPECT_GE(run.DurationMs("tcp"), 490);
  EXPECT_EQ(run.Detail("tcp", "/connections/0/isConnected"), "false");
}

TEST(DoctorNetworkTest, AMissingRouteIsFound) {
  // The system never connects to a broadcast or multicast address.
  ExpectFailure(RunDoctor("https://255.255.255.255/sts"), "tcp", "network-unreachable", 3, "tls");
  ExpectFailure(RunDoctor("https://[ff02::1]/sts"), "tcp", "only-ipv6", 3, "tls");
}

TEST(DoctorNetworkTest, AnHttpUrlIsAWarning) {
  const DevSts::Server sts;
  const DoctorRun run = RunDoctor(sts.HttpUrl());
  EXPECT_EQ(run.Status(), 0) << run.Text();
  ExpectWarning(run, "options", "http-url");
  EXPECT_EQ(run.Finding("tls"), "not-needed");
  EXPECT_EQ(run.Finding("sts"), "ok");
  EXPECT_EQ(RunDoctor(sts.HttpUrl(), {"--strict"}).Status(), 2);
}

}  // namespace
}  // namespace SsoClient::Tool::Testing
