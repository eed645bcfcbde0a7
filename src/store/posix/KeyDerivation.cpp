/*
 * Stretches a passphrase and salt into the database key with OpenSSL's PBKDF2-HMAC-SHA1, throwing
 * DatabaseError if that fails.
 */
#include "store/KeyDerivation.h"

#include <openssl/evp.h>

#include "store/StoreErrors.h"

namespace driftsort {

// The call SQLCipher's OpenSSL provider makes.
DerivedKey DeriveKey(const std::string& passphrase, const Salt& salt)
{
    DerivedKey key{};
    // Another hash, round count or key size would give a different key for the same passphrase.
    if (PKCS5_PBKDF2_HMAC_SHA1(passphrase.data(), int(passphrase.size()), salt.data(), int(salt.size()),
                               KeyDerivationRounds, int(key.size()), key.data()) != 1)
        throw DatabaseError("the crypto library cannot derive the database key");
    return key;
}

}  // namespace driftsort
