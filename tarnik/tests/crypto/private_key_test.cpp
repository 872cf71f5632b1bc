#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>

#include <gtest/gtest.h>
#include <openssl/err.h>

#include <tarnik/core/exception.h>
#include <tarnik/crypto/certificate.h>
#include <tarnik/crypto/crypto_exception.h>
#include <tarnik/crypto/private_key.h>

#include "support/key_texts.h"
#include "support/openssl.h"
#include "support/temporary_file.h"
#include "support/test_certificates.h"
#include "support/thrown_message.h"

namespace Tarnik::Testing {
namespace {

using namespace Tarnik::Crypto;

constexpr const char* kSecret = "correct horse";

EVP_PKEY* SharedEcKey() {
  static const OpenSsl::OwnedKey key = MakeEcKey("P-256");
  return key.get();
}

std::string LoadError(std::string_view pem, const PassphraseCallback& passphrase = {}) {
  return ThrownMessage<CryptoException>([&] { CreatePrivateKeyFromPem(pem, passphrase); },
                                        "loaded");
}

bool IsKey(const Ref<const PrivateKey>& loaded, EVP_PKEY* key) {
  CertificateRecipe recipe;
  recipe.key = key;
  return loaded->Matches(*MakeCertificate(recipe));
}

enum class Form { kPkcs8, kTraditional };
enum class Type { kRsa, kEc };
enum class Protection { kNone, kPassphrase };

class PrivateKeyFormTest : public testing::TestWithParam<std::tuple<Form, Type, Protection>> {
 protected:
  EVP_PKEY* Key() const { return IsRsa() ? SharedRsaKey() : SharedEcKey(); }
  bool IsRsa() const { return std::get<1>(GetParam()) == Type::kRsa; }
  bool IsEncrypted() const { return std::get<2>(GetParam()) == Protection::kPassphrase; }
  std::string Pem() const {
    const std::string secret(kSecret);
    const std::string* passphrase = IsEncrypted() ? &secret : nullptr;
    return std::get<0>(GetParam()) == Form::kPkcs8 ? ToPkcs8Pem(Key(), passphrase)
                                                   : ToTraditionalPem(Key(), passphrase);
  }
};

TEST_P(PrivateKeyFormTest, IsLoadedAndAsksForAPassphraseOnlyIfEncrypted) {
  int asked = 0;
  const auto key = CreatePrivateKeyFromPem(Pem(), [&asked] {
    ++asked;
    return std::string(kSecret);
  });
  EXPECT_EQ(asked, IsEncrypted() ? 1 : 0);
  EXPECT_TRUE(IsKey(key, Key()));
  EXPECT_FALSE(IsKey(key, IsRsa() ? SharedEcKey() : SharedRsaKey()));
  EXPECT_EQ(key->GetPublicKey()->Algorithm(), IsRsa() ? KeyAlgorithm::kRsa : KeyAlgorithm::kEc);
  EXPECT_EQ(key->GetPublicKey()->Bits(), IsRsa() ? 2048 : 256);
  EXPECT_EQ(key->ToString(), "<PrivateKey>");
}

TEST_P(PrivateKeyFormTest, IsFoundAmongOtherBlocks) {
  const std::string certificate =
      "-----BEGIN CERTIFICATE-----\nMAA=\n-----END CERTIFICATE-----\n"
      "-----BEGIN EC PARAMETERS-----\nBggqhkjOPQMBBw==\n-----END EC PARAMETERS-----\n";
  const auto key = CreatePrivateKeyFromPem(certificate + "a remark\n" + Pem() + certificate,
                                           [] { return std::string(kSecret); });
  EXPECT_TRUE(IsKey(key, Key()));
}

TEST_P(PrivateKeyFormTest, IsRefusedNextToAnotherKey) {
  EXPECT_EQ(LoadError(Pem() + ToPkcs8Pem(SharedEcKey())),
            "The PEM text holds more than one private key.");
}

TEST_P(PrivateKeyFormTest, IsRefusedWhenTruncated) {
  const std::string pem = Pem();
  const std::string end = pem.substr(pem.find("-----END"));
  const std::string half = pem.substr(0, pem.size() / 2 / 65 * 65);
  const auto wrong = LoadError(half + "\n" + end, [] { return std::string(kSecret); });
  EXPECT_NE(wrong, "loaded");
  EXPECT_EQ(wrong.find(kSecret), std::string::npos);
}

TEST_P(PrivateKeyFormTest, IsRefusedWhenItsTextEndsEarly) {
  const std::string pem = Pem();
  for (std::size_t length = 0; length + 1 < pem.size(); ++length) {
    const auto message =
        LoadError(pem.substr(0, length), []() -> std::string { throw std::logic_error("asked"); });
    EXPECT_TRUE(message == "The PEM text holds no private key." ||
                message.find("The PEM text is broken") == 0)
        << length << ": " << message;
  }
}

INSTANTIATE_TEST_SUITE_P(All, PrivateKeyFormTest,
                         testing::Combine(testing::Values(Form::kPkcs8, Form::kTraditional),
                                          testing::Values(Type::kRsa, Type::kEc),
                                          testing::Values(Protection::kNone,
                                                          Protection::kPassphrase)));

class EncryptedPrivateKeyTest : public testing::TestWithParam<Form> {
 protected:
  static std::string Pem(const std::string& passphrase = kSecret) {
    return GetParam() == Form::kPkcs8 ? ToPkcs8Pem(SharedEcKey(), &passphrase)
                                      : ToTraditionalPem(SharedEcKey(), &passphrase);
  }
};

TEST_P(EncryptedPrivateKeyTest, IsRefusedWithoutAPassphrase) {
  EXPECT_EQ(LoadError(Pem()), "The private key needs a passphrase, and none was given.");
}

TEST_P(EncryptedPrivateKeyTest, IsRefusedWithAWrongPassphraseAfterAskingOnce) {
  int asked = 0;
  const std::string message = LoadError(Pem(), [&asked] {
    ++asked;
    return std::string("battery staple");
  });
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(message.find("The private key cannot be decrypted: the passphrase is wrong, or the key "
                         "is broken"),
            0U)
      << message;
  EXPECT_EQ(message.find("battery"), std::string::npos);
}

TEST_P(EncryptedPrivateKeyTest, PropagatesWhatTheCallbackThrows) {
  const PassphraseCallback failing = []() -> std::string { throw std::out_of_range("no vault"); };
  EXPECT_THROW(CreatePrivateKeyFromPem(Pem(), failing), std::out_of_range);
}

TEST_P(EncryptedPrivateKeyTest, AcceptsAPassphraseOfAtMost1024Bytes) {
  const std::string longest(1024, 'p');
  EXPECT_TRUE(IsKey(CreatePrivateKeyFromPem(Pem(longest), [&] { return longest; }), SharedEcKey()));
  for (const std::size_t length : {std::size_t{1025}, std::size_t{10} << 20}) {
    EXPECT_EQ(LoadError(Pem(), [length] { return std::string(length, 'p'); }),
              "The passphrase is longer than 1024 bytes.");
  }
}

TEST_P(EncryptedPrivateKeyTest, TreatsAnEmptyPassphraseAsAPassphrase) {
  int asked = 0;
  const std::string message = LoadError(Pem(), [&asked] {
    ++asked;
    return std::string();
  });
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(message.find("The private key cannot be decrypted: the passphrase is wrong"), 0U)
      << message;
}

TEST_P(EncryptedPrivateKeyTest, AcceptsAPassphraseWithANul) {
  const std::string passphrase("one\0two", 7);
  EXPECT_TRUE(
      IsKey(CreatePrivateKeyFromPem(Pem(passphrase), [&] { return passphrase; }), SharedEcKey()));
  EXPECT_NE(LoadError(Pem(passphrase), [] { return std::string("one"); }), "loaded");
}

INSTANTIATE_TEST_SUITE_P(Forms, EncryptedPrivateKeyTest,
                         testing::Values(Form::kPkcs8, Form::kTraditional));

struct BrokenCase {
  const char* pem;
  const char* message;
};

TEST(PrivateKeyTest, RefusesWhatIsNotAPrivateKey) {
  const BrokenCase cases[] = {
      {"", "The PEM text holds no private key."},
      {"nothing here", "The PEM text holds no private key."},
      {"\x30\x82\x04\xbd\x02\x01", "The PEM text holds no private key: it is DER."},
      {"-----BEGIN PUBLIC KEY-----\nMAA=\n-----END PUBLIC KEY-----\n",
       "The PEM text holds no private key."},
      {"-----BEGIN DSA PRIVATE KEY-----\nMAA=\n-----END DSA PRIVATE KEY-----\n",
       "Private keys of the form 'DSA PRIVATE KEY' are not supported."},
      {"-----BEGIN OPENSSH PRIVATE KEY-----\nMAA=\n-----END OPENSSH PRIVATE KEY-----\n",
       "Private keys of the form 'OPENSSH PRIVATE KEY' are not supported."},
  };
  for (const BrokenCase& broken : cases) {
    EXPECT_EQ(LoadError(broken.pem), broken.message) << broken.pem;
  }
}

TEST(PrivateKeyTest, RefusesANullText) {
  EXPECT_EQ(LoadError(std::string_view()), "The PEM text holds no private key.");
}

TEST(PrivateKeyTest, RefusesBrokenBlocks) {
  for (const char* label :
       {"PRIVATE KEY", "ENCRYPTED PRIVATE KEY", "RSA PRIVATE KEY", "EC PRIVATE KEY"}) {
    const std::string text =
        std::string("-----BEGIN ") + label + "-----\nMAA=\n-----END " + label + "-----\n";
    const std::string message = LoadError(text, [] { return std::string(kSecret); });
    EXPECT_EQ(message.find("The private key cannot be decoded"), 0U) << label << ": " << message;
  }
  EXPECT_EQ(LoadError("-----BEGIN PRIVATE KEY-----\n!!!!\n-----END PRIVATE KEY-----\n")
                .find("The PEM text is broken: "),
            0U);
}

// RFC 1421: the fields Proc-Type and DEK-Info describe the encryption.
TEST(PrivateKeyTest, RefusesHeadersWithoutUsableEncryption) {
  const BrokenCase cases[] = {
      {"Proc-Type: 4,ENCRYPTED\n", "The private key cannot be decoded: not dek info."},
      {"Proc-Type: 4,ENCRYPTED\nDEK-Info: \n",
       "The private key cannot be decoded: unsupported encryption."},
      {"Proc-Type: 4,ENCRYPTED\nDEK-Info: NO-SUCH-CIPHER,00\n",
       "The private key cannot be decoded: unsupported encryption."},
      {"Proc-Type: 4,ENCRYPTED\nDEK-Info: AES-128-CBC\n",
       "The private key cannot be decoded: unsupported encryption."},
      {"Proc-Type: 4,ENCRYPTED\nDEK-Info: AES-128-CBC,00\n",
       "The private key cannot be decoded: bad iv chars."},
      {"Proc-Type: 4,ENCRYPTED\nDEK-Info: AES-128-ECB,00\n",
       "The private key cannot be decoded: unexpected dek iv."},
      {"Proc-Type: 5,ENCRYPTED\nDEK-Info: AES-128-CBC,00\n", "The private key cannot be decoded."},
  };
  const std::string pem = ToTraditionalPem(SharedEcKey());
  const std::size_t firstLine = pem.find('\n') + 1;
  for (const BrokenCase& broken : cases) {
    std::string text = pem;
    text.insert(firstLine, std::string(broken.pem) + "\n");
    EXPECT_EQ(LoadError(text, []() -> std::string { throw std::logic_error("asked"); }),
              broken.message)
        << broken.pem;
  }
}

TEST(PrivateKeyTest, LoadsKeysOfOtherAlgorithms) {
  const OpenSsl::OwnedKey edwards = MakeKey("ED25519");
  const auto key = CreatePrivateKeyFromPem(ToPkcs8Pem(edwards.get()));
  EXPECT_EQ(key->GetPublicKey()->Algorithm(), KeyAlgorithm::kOther);
  EXPECT_TRUE(IsKey(key, edwards.get()));
}

TEST(PrivateKeyTest, DoesNotMatchACertificateOfAnotherKey) {
  const OpenSsl::OwnedKey other = MakeEcKey("P-256");
  const auto key = CreatePrivateKeyFromPem(ToPkcs8Pem(SharedEcKey()));
  EXPECT_TRUE(IsKey(key, SharedEcKey()));
  EXPECT_FALSE(IsKey(key, other.get()));
}

TEST(PrivateKeyTest, IsLoadedFromAFile) {
  const std::string passphrase = kSecret;
  const TemporaryFile file(ToPkcs8Pem(SharedRsaKey(), &passphrase));
  EXPECT_TRUE(IsKey(LoadPrivateKey(file.Path(), [&] { return passphrase; }), SharedRsaKey()));
}

TEST(PrivateKeyTest, NamesTheFileThatCannotBeRead) {
  EXPECT_EQ(ThrownMessage<IOException>([] { LoadPrivateKey("/nonexistent/key.pem"); }),
            "The private key file '/nonexistent/key.pem' cannot be read: No such file or "
            "directory.");
}

TEST(PrivateKeyTest, NamesTheFileWithoutAKey) {
  const TemporaryFile file("nothing here");
  EXPECT_EQ(ThrownMessage<CryptoException>(
                [&file] { LoadPrivateKey(file.Path(), [] { return std::string(kSecret); }); }),
            "The private key file '" + file.Path() +
                "' cannot be used: The PEM text holds no private key.");
}

TEST(PrivateKeyTest, PropagatesWhatTheCallbackOfAFileThrows) {
  const std::string passphrase = kSecret;
  const TemporaryFile file(ToPkcs8Pem(SharedRsaKey(), &passphrase));
  const auto failing = []() -> std::string { throw CryptoException("no terminal"); };
  EXPECT_EQ(ThrownMessage<CryptoException>([&] { LoadPrivateKey(file.Path(), failing); }),
            "no terminal");
}

TEST(PrivateKeyTest, LeavesTheCallersOpenSslErrorsUnchanged) {
  ERR_clear_error();
  EXPECT_NE(LoadError("-----BEGIN PRIVATE KEY-----\nMAA=\n-----END PRIVATE KEY-----\n"), "loaded");
  EXPECT_EQ(ERR_peek_error(), 0U);
}

}  // namespace
}  // namespace Tarnik::Testing
