#pragma once
#include <array>
#include <cstddef>
#include <string>

namespace driftsort {

// SQLCipher's own derivation of a file's key from its passphrase: PBKDF2
// with HMAC-SHA1, 64,000 rounds, over the salt that is the file's first 16
// bytes, giving the 32-byte key of its cipher. Each platform's build brings
// the crypto library its SQLCipher is linked with.
inline constexpr std::size_t SaltBytes = 16;
inline constexpr std::size_t KeyBytes = 32;
inline constexpr int KeyDerivationRounds = 64000;

using Salt = std::array<unsigned char, SaltBytes>;
using DerivedKey = std::array<unsigned char, KeyBytes>;

// Throws DatabaseError when the crypto library fails.
DerivedKey DeriveKey(const std::string& passphrase, const Salt& salt);

}  // namespace driftsort
