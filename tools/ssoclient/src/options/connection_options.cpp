#include "options/connection_options.h"

#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include <tarnik/core/exception.h>
#include <tarnik/ssl/ssl_exception.h>

#include "failure.h"
#include "output/duration_text.h"

namespace SsoClient::Tool {
namespace {

constexpr double kShortestTimeoutSec = 0.1;
constexpr double kLongestTimeoutSec = 3600;

// Reads a number of seconds, or a duration as ParseDuration does.
std::optional<double> SecondsOf(const std::string& text) {
  double seconds = 0;
  if (CLI::detail::lexical_cast(text, seconds)) {
    return seconds;
  }
  const auto duration = ParseDuration(text);
  return duration ? std::optional<double>(duration->count()) : std::nullopt;
}

// Replaces a duration with its number of seconds.
CLI::Validator TimeoutTransform() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        const std::optional<double> seconds = SecondsOf(text);
        if (!seconds || !(*seconds >= kShortestTimeoutSec && *seconds <= kLongestTimeoutSec)) {
          return "it must be from 0.1 to 3600 seconds, such as 0.5, 90s or 5m";
        }
        text = CLI::detail::to_string(*seconds);
        return {};
      },
      "");
}

}  // namespace

void ConnectionOptions::AddTo(CLI::App& command) {
  const std::string group = "Connection";
  command.add_option("--url", url, "The URL of the service")
      ->required()
      ->envname("SSOCLIENT_URL")
      ->type_name("URL")
      ->group(group);
  command
      .add_option("--ca", caFiles,
                  "A PEM file of the CAs to trust for the service's TLS certificate, instead of "
                  "those of the system; may be repeated")
      ->envname("SSOCLIENT_CA")
      ->type_name("FILE")
      ->allow_extra_args(false)
      ->group(group);
  command
      .add_option("--peer-name", peerName,
                  "The name that the service's TLS certificate must have, if not that of the URL")
      ->type_name("NAME")
      ->group(group);
  command
      .add_option(
          "--tls-crl", crlFiles,
          "A PEM file of revocation lists for the service's TLS certificate; may be repeated")
      ->type_name("FILE")
      ->allow_extra_args(false)
      ->group(group);
  command
      .add_option("--timeout", timeoutSec,
                  "The time limit for all requests of the command together")
      ->transform(TimeoutTransform())
      ->type_name("DURATION")
      ->default_str("30s")
      ->group(group);
}

ServiceAddress ConnectionOptions::Address() const {
  try {
    return ParseServiceAddress(url);
  } catch (const Tarnik::InvalidArgumentException& fault) {
    // The URL may contain a password, as "https://user:password@host" does.
    throw ToolException({ExitStatus::kUsage, "bad-url",
                         std::string("the value of --url is not usable: ") + fault.what(),
                         "give an https URL such as https://sts.example.com/sts"});
  }
}

Tarnik::Ref<Tarnik::Ssl::SSLContext> ConnectionOptions::MakeSslContext() const {
  Tarnik::Ssl::SSLContextConfig config;
  config.caFiles = caFiles;
  config.crlFiles = crlFiles;
  config.useSystemStore = caFiles.empty();
  try {
    return Tarnik::Ssl::CreateSSLContext(config);
  } catch (const Tarnik::Ssl::SSLException& failure) {
    throw ToolException(
        {ExitStatus::kLocal, "tls-files", failure.what(), "check the files of --ca and --tls-crl"});
  }
}

}  // namespace SsoClient::Tool
