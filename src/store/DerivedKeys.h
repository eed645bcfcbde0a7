#pragma once
#include <cstddef>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "store/KeyDerivation.h"

namespace driftsort {

// The keys derived from one passphrase, one per salt, for the life of the
// object: every file copied from the same blank shares its salt, so a
// process that opens many of them derives the key once. Neither the
// passphrase nor a key is ever written anywhere; both are wiped at the end.
// Connections of several threads may share one.
class DerivedKeys {
public:
    explicit DerivedKeys(std::string passphrase);
    ~DerivedKeys();
    DerivedKeys(const DerivedKeys&) = delete;
    DerivedKeys& operator=(const DerivedKeys&) = delete;

    const std::string& Passphrase() const { return passphrase_; }

    // The raw key SQLCipher takes for a file of this salt, as the text
    // x'<64 hex digits>'; the caller wipes it after use.
    std::string RawKeyText(const Salt& salt);

    // How many derivations have run.
    std::size_t Derivations() const;

private:
    mutable std::mutex mutex_;
    std::string passphrase_;
    std::map<Salt, DerivedKey> keys_;
    std::size_t derivations_ = 0;
};

// The salt of a keyed database file: its first 16 bytes. Nothing for a file
// that is shorter, cannot be read, or is a plain SQLite file.
std::optional<Salt> SaltOf(const std::filesystem::path& file);

// Overwrites text in place before it is released.
void Wipe(std::string& text);

}  // namespace driftsort
