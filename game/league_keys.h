// The league's Ed25519 keys (libsodium): each board signs its own standings
// with its secret key, and every board checks them with the public key the
// coordinator's roster gives for the address they claim.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace game {

constexpr size_t kPublicKeyBytes = 32;
constexpr size_t kSecretKeyBytes = 64;  // libsodium's form: the seed, then the public key
constexpr size_t kSignatureBytes = 64;

using PublicKey = std::array<uint8_t, kPublicKeyBytes>;
using Signature = std::array<uint8_t, kSignatureBytes>;

// A secret key; its bytes are wiped when it goes.
class SecretKey {
 public:
  SecretKey() = default;
  SecretKey(const SecretKey&) = default;
  SecretKey& operator=(const SecretKey&) = default;
  ~SecretKey();
  PublicKey Public() const;
  const uint8_t* data() const { return bytes_.data(); }
  uint8_t* data() { return bytes_.data(); }

 private:
  std::array<uint8_t, kSecretKeyBytes> bytes_{};
};

// A fresh key pair from the system's randomness.
SecretKey NewKey();

// `n` bytes as 2n lowercase hex digits, and back (digits of either case);
// FromHex is false for another length or a byte that is not a digit.
std::string Hex(const uint8_t* bytes, size_t n);
bool FromHex(const std::string& text, uint8_t* out, size_t n);

// 64 lowercase hex digits, as the league file and the roster write keys.
std::string KeyText(const PublicKey& key);
std::optional<PublicKey> ParseKey(const std::string& text);

// Signs `message` (the detached Ed25519 signature).
Signature Sign(const SecretKey& key, const std::string& message);
bool Verify(const PublicKey& key, const std::string& message, const Signature& signature);

// A new key pair: the secret key written to `path` (created, never
// replaced; mode 0600), the public key given back. On failure nothing and
// `error` says why.
std::optional<PublicKey> MakeKeyFile(const std::string& path, std::string& error);
// Reads a key file MakeKeyFile wrote.
std::optional<SecretKey> ReadKeyFile(const std::string& path, std::string& error);

}  // namespace game
