// Ed25519 through libsodium, and the secret key's file.
#include "game/league_keys.h"

#include <sodium.h>

#include <cstdio>
#include <cstdlib>

#include "platform/files.h"
#include "platform/spool.h"

namespace game {

namespace {

// Wraps libsodium's Ed25519 calls and keeps a board's secret key in a small text file. Signing,
// checking and key making start the library through Ready. MakeKeyFile writes a heading and the
// key in hex, and ReadKeyFile gives the key back only when heading, length, digits and the stored
// public half agree.
constexpr char kKeyFileHead[] = "CARDIX LEAGUE SECRET KEY 1\n";

bool Ready() {
  // sodium_init gives 0 on the first start, 1 when already started and -1 on failure. The static
  // runs it once, and a caller never sees false because failure ends the program.
  static const bool ready = sodium_init() >= 0;
  if (!ready) {
    std::fprintf(stderr, "cardix: libsodium cannot start\n");
    std::abort();  // nothing of the league can be checked without it
  }
  return ready;
}

}  // namespace

std::string Hex(const uint8_t* bytes, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

bool FromHex(const std::string& text, uint8_t* out, size_t n) {
  // The length is settled first, so the loop cannot read past the text. A bad digit further on
  // leaves the earlier bytes already written to `out`.
  if (text.size() != 2 * n) return false;
  auto nibble = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < n; ++i) {
    int hi = nibble(text[2 * i]), lo = nibble(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    // "a7" gives 10 and 7, so 10 * 16 + 7 = 167.
    out[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return true;
}

SecretKey::~SecretKey() {
  // A plain memset on memory about to go may be optimised away; sodium_memzero is not. Each copy
  // of a key wipes its own bytes.
  sodium_memzero(bytes_.data(), bytes_.size());
}

PublicKey SecretKey::Public() const {
  PublicKey pk;
  Ready();
  crypto_sign_ed25519_sk_to_pk(pk.data(), bytes_.data());
  return pk;
}

SecretKey NewKey() {
  Ready();
  SecretKey sk;
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  crypto_sign_keypair(pk, sk.data());
  return sk;
}

std::string KeyText(const PublicKey& key) {
  return Hex(key.data(), key.size());
}

std::optional<PublicKey> ParseKey(const std::string& text) {
  PublicKey key;
  if (!FromHex(text, key.data(), key.size())) return std::nullopt;
  return key;
}

Signature Sign(const SecretKey& key, const std::string& message) {
  Ready();
  Signature sig{};
  // No length is asked for, since an Ed25519 signature has a fixed 64 bytes.
  crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), key.data());
  return sig;
}

bool Verify(const PublicKey& key, const std::string& message, const Signature& signature) {
  Ready();
  return crypto_sign_verify_detached(signature.data(),
                                     reinterpret_cast<const unsigned char*>(message.data()),
                                     message.size(), key.data()) == 0;
}

std::optional<PublicKey> MakeKeyFile(const std::string& path, std::string& error) {
  Ready();
  PublicKey pk;
  SecretKey sk;
  crypto_sign_keypair(pk.data(), sk.data());
  std::string text = kKeyFileHead + Hex(sk.data(), kSecretKeyBytes) + "\n";
  platform::FlagResult made = platform::CreateFlagFile(path, text, 0600);
  // `text` holds the secret in hex, so it is wiped before the result is looked at and both failure
  // returns are covered.
  sodium_memzero(text.data(), text.size());
  // Must come before the general failure below, which removes the file: here that would delete the
  // board's existing key.
  if (made == platform::FlagResult::kTaken) {
    error = path + " is there already; a board keeps its key (remove the file first for a new one)";
    return std::nullopt;
  }
  if (made != platform::FlagResult::kCreated) {
    // A half-written file left behind would make the next attempt stop as already taken.
    platform::RemoveFile(path);
    error = path + " cannot be written";
    return std::nullopt;
  }
  return pk;
}

std::optional<SecretKey> ReadKeyFile(const std::string& path, std::string& error) {
  auto text = platform::ReadWholeFile(path);
  if (!text) {
    error = path + " cannot be read (make it with cardix --league-keygen)";
    return std::nullopt;
  }
  SecretKey sk;
  const std::string head = kKeyFileHead;
  // Only a minimum size is asked for, so the final newline and anything after it are ignored.
  bool ok = text->size() >= head.size() + 2 * kSecretKeyBytes &&
            text->compare(0, head.size(), head) == 0 &&
            FromHex(text->substr(head.size(), 2 * kSecretKeyBytes), sk.data(), kSecretKeyBytes);
  sodium_memzero(text->data(), text->size());
  if (!ok) {
    error = path + " is not a league key file";
    return std::nullopt;
  }
  // The seed's public key must be the one stored beside it.
  PublicKey stored;
  // Bytes 0 to 31 are the seed and 32 to 63 the public key.
  std::copy(sk.data() + 32, sk.data() + 64, stored.begin());
  unsigned char seed_pk[32], seed_sk[64];
  crypto_sign_seed_keypair(seed_pk, seed_sk, sk.data());
  sodium_memzero(seed_sk, sizeof seed_sk);
  // A changed digit that is still valid hex passes the checks above; here the halves no longer
  // match, before anything is signed with the key.
  if (!std::equal(stored.begin(), stored.end(), seed_pk)) {
    error = path + " is damaged";
    return std::nullopt;
  }
  return sk;
}

}  // namespace game
