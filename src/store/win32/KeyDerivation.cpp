#include "store/KeyDerivation.h"

#include <tomcrypt.h>

#include "store/StoreErrors.h"

namespace driftsort {

// The call SQLCipher's libtomcrypt provider makes.
DerivedKey DeriveKey(const std::string& passphrase, const Salt& salt)
{
    DerivedKey key{};
    // Registering is idempotent; SQLCipher registers the same hash.
    const int hash = register_hash(&sha1_desc);
    unsigned long length = key.size();
    if (hash < 0 ||
        pkcs_5_alg2(reinterpret_cast<const unsigned char*>(passphrase.data()),
                    static_cast<unsigned long>(passphrase.size()), salt.data(), salt.size(), KeyDerivationRounds, hash,
                    key.data(), &length) != CRYPT_OK ||
        length != key.size())
        throw DatabaseError("the crypto library cannot derive the database key");
    return key;
}

}  // namespace driftsort
