#include <string>

#include <gtest/gtest.h>

#include <tarnik/core/exception.h>
#include <tarnik/http/http_url.h>

#include "support/thrown_message.h"

namespace Tarnik::Testing {
namespace {

using namespace Tarnik::Http;

struct GoodUrl {
  const char* url;
  bool isHttps;
  const char* host;
  int port;
  const char* path;
};

class GoodUrlTest : public testing::TestWithParam<GoodUrl> {};

TEST_P(GoodUrlTest, IsSplit) {
  bool isHttps = !GetParam().isHttps;
  std::string host;
  int port = -1;
  std::string path;
  ParseHttpURL(GetParam().url, isHttps, host, port, path);
  EXPECT_EQ(isHttps, GetParam().isHttps);
  EXPECT_EQ(host, GetParam().host);
  EXPECT_EQ(port, GetParam().port);
  EXPECT_EQ(path, GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, GoodUrlTest,
    testing::Values(
        GoodUrl{"https://sts.example/sts/service", true, "sts.example", 443, "/sts/service"},
        GoodUrl{"http://sts.example/sts", false, "sts.example", 80, "/sts"},
        GoodUrl{"HtTpS://STS.example", true, "STS.example", 443, "/"},
        GoodUrl{"https://sts.example/", true, "sts.example", 443, "/"},
        GoodUrl{"https://sts.example?tenant=a/b", true, "sts.example", 443, "/?tenant=a/b"},
        GoodUrl{"https://sts.example:8443?x", true, "sts.example", 8443, "/?x"},
        GoodUrl{"https://sts.example:/a", true, "sts.example", 443, "/a"},
        GoodUrl{"http://sts.example:1/a", false, "sts.example", 1, "/a"},
        GoodUrl{"http://sts.example:65535/a", false, "sts.example", 65535, "/a"},
        GoodUrl{"http://sts.example:00080/a", false, "sts.example", 80, "/a"},
        GoodUrl{"http://10.1.2.3:7444/a", false, "10.1.2.3", 7444, "/a"},
        GoodUrl{"https://[2001:db8::1]/a", true, "2001:db8::1", 443, "/a"},
        GoodUrl{"https://[::1]:7444/a", true, "::1", 7444, "/a"},
        GoodUrl{"https://[::ffff:10.0.0.1]/", true, "::ffff:10.0.0.1", 443, "/"},
        GoodUrl{"http://localhost/a%20b?c=%41%fF", false, "localhost", 80, "/a%20b?c=%41%fF"},
        GoodUrl{"http://a_b.c-d.3e/~!$&'()*+,;=:@-._", false, "a_b.c-d.3e", 80,
                "/~!$&'()*+,;=:@-._"},
        GoodUrl{"https://sts.example.com.:8443/", true, "sts.example.com.", 8443, "/"},
        GoodUrl{"http://h/a@b:c", false, "h", 80, "/a@b:c"},
        GoodUrl{"http://h//x/../y", false, "h", 80, "//x/../y"}));

struct BadUrl {
  std::string url;
  const char* fault;
};

class BadUrlTest : public testing::TestWithParam<BadUrl> {};

TEST_P(BadUrlTest, IsRefusedWithItsFaultAndChangesNothing) {
  bool isHttps = true;
  std::string host = "before";
  int port = 7;
  std::string path = "/before";
  EXPECT_EQ(ThrownMessage<InvalidArgumentException>(
                [&] { ParseHttpURL(GetParam().url, isHttps, host, port, path); }),
            std::string("Malformed URL: ") + GetParam().fault + ".")
      << GetParam().url;
  EXPECT_TRUE(isHttps);
  EXPECT_EQ(host, "before");
  EXPECT_EQ(port, 7);
  EXPECT_EQ(path, "/before");
}

constexpr const char* kScheme = "it does not begin with http:// or https://";
constexpr const char* kHost = "the host is neither a name nor an address";
constexpr const char* kPortRange = "the port is outside 1 to 65535";
constexpr const char* kControl = "it holds a control character";
constexpr const char* kBrackets = "the host in brackets is not an IPv6 address";
constexpr const char* kEncode = "the path or query holds a character that must be percent-encoded";
constexpr const char* kEscape = "a percent sign is not followed by two hexadecimal digits";

INSTANTIATE_TEST_SUITE_P(
    Urls, BadUrlTest,
    testing::Values(
        BadUrl{"", kScheme}, BadUrl{"sts.example/sts", kScheme}, BadUrl{"/sts", kScheme},
        BadUrl{"ftp://sts.example/", kScheme}, BadUrl{"https:/sts.example/", kScheme},
        BadUrl{"https:sts.example", kScheme}, BadUrl{"httpss://sts.example", kScheme},
        BadUrl{"https://", "the host is missing"}, BadUrl{"https:///sts", "the host is missing"},
        BadUrl{"https://:443/sts", "the host is missing"},
        BadUrl{"https://?x", "the host is missing"},
        BadUrl{"https://user@sts.example/", "it holds user information"},
        BadUrl{"https://user:secret@sts.example/", "it holds user information"},
        BadUrl{"https://sts.example/#top", "it has a fragment"},
        BadUrl{"https://sts.example/a b", "it holds a blank"},
        BadUrl{" https://sts.example/", "it holds a blank"},
        BadUrl{"https://sts.example/\r\nX: y", kControl},
        BadUrl{"https://sts.example\r\n/", kControl}, BadUrl{"https://sts.example/\t", kControl},
        BadUrl{std::string("https://sts.example/\0x", 22), kControl},
        BadUrl{"https://sts.example/\x7F", kControl},
        BadUrl{"https://st\xC3\xA9.example/", "it holds a character outside ASCII"},
        BadUrl{"https://sts.example/\xC3\xA9", "it holds a character outside ASCII"},
        BadUrl{"https://sts..example/", kHost}, BadUrl{"https://.sts/", kHost},
        BadUrl{"https://sts.example../", kHost}, BadUrl{"https://./", kHost},
        BadUrl{"https://127.0.0.1./", kHost}, BadUrl{"https://-sts.example/", kHost},
        BadUrl{"https://sts-/", kHost}, BadUrl{"https://sts%2Eexample/", kHost},
        BadUrl{"https://a,b/", kHost}, BadUrl{"https://a\\b/", kHost},
        BadUrl{"https://256.1.1.1/", kHost}, BadUrl{"https://1.2.3/", kHost},
        BadUrl{"https://2130706433/", kHost}, BadUrl{"https://0x7f000001/", kHost},
        BadUrl{"https://0x7f.1/", kHost}, BadUrl{"https://010.1.2.3/", kHost},
        BadUrl{"https://" + std::string(64, 'a') + "/", kHost},
        BadUrl{"https://2001:db8::1/", kHost},
        BadUrl{"https://[2001:db8::1/", "the bracket before the host is not closed"},
        BadUrl{"https://[]/", kBrackets}, BadUrl{"https://[10.1.2.3]/", kBrackets},
        BadUrl{"https://[fe80::1%25eth0]/", kBrackets}, BadUrl{"https://[v1.x]/", kBrackets},
        BadUrl{"https://[::1]443/", "something other than a port follows the host"},
        BadUrl{"https://sts.example:0/", kPortRange},
        BadUrl{"https://sts.example:000/", kPortRange},
        BadUrl{"https://sts.example:65536/", kPortRange},
        BadUrl{"https://sts.example:99999999999999999999/", kPortRange},
        BadUrl{"https://sts.example:-1/", "the port is not a number"},
        BadUrl{"https://sts.example:+80/", "the port is not a number"},
        BadUrl{"https://sts.example:80a/", "the port is not a number"},
        BadUrl{"https://sts.example:80:80/", "the port is not a number"},
        BadUrl{"https://sts.example/%", kEscape}, BadUrl{"https://sts.example/%4", kEscape},
        BadUrl{"https://sts.example/%4g", kEscape}, BadUrl{"https://sts.example/?%zz", kEscape},
        BadUrl{"https://sts.example/a%25%2", kEscape}, BadUrl{"https://sts.example/{a}", kEncode},
        BadUrl{"https://sts.example/a|b", kEncode}, BadUrl{"https://sts.example/\"", kEncode},
        BadUrl{"https://sts.example/a\\b", kEncode}, BadUrl{"https://sts.example/?a[0]", kEncode},
        BadUrl{"https://sts.example/<>", kEncode}));

TEST(ParseHttpURLTest, MessageNeverRepeatsThePassword) {
  bool isHttps = false;
  std::string host;
  int port = 0;
  std::string path;
  try {
    ParseHttpURL("https://user:secret@sts.example/", isHttps, host, port, path);
    FAIL();
  } catch (const InvalidArgumentException& exception) {
    EXPECT_EQ(exception.Message().find("secret"), std::string::npos);
  }
}

TEST(ParseHttpURLTest, AcceptsTheLongestNameAndRefusesALongerOne) {
  const std::string label(62, 'a');
  const std::string longest = label + "." + label + "." + label + "." + label + ".a";
  ASSERT_EQ(longest.size(), 253U);
  bool isHttps = false;
  std::string host;
  int port = 0;
  std::string path;
  ParseHttpURL("http://" + longest, isHttps, host, port, path);
  EXPECT_EQ(host, longest);
  ParseHttpURL("http://" + longest + ".", isHttps, host, port, path);
  EXPECT_EQ(host, longest + ".");
  EXPECT_THROW(ParseHttpURL("http://" + longest + "a", isHttps, host, port, path),
               InvalidArgumentException);
}

}  // namespace
}  // namespace Tarnik::Testing
