#include "store/DerivedKeys.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace driftsort {

namespace {

// What a file that is not enciphered begins with.
constexpr char PlainHeader[] = "SQLite format 3";

template <class Bytes>
void WipeBytes(Bytes& bytes)
{
    // Through a volatile pointer, so that the stores are not dropped as dead.
    volatile unsigned char* p = bytes.data();
    for (std::size_t i = 0; i < bytes.size(); ++i)
        p[i] = 0;
}

}  // namespace

void Wipe(std::string& text)
{
    volatile char* p = text.data();
    for (std::size_t i = 0; i < text.size(); ++i)
        p[i] = '\0';
    text.clear();
}

DerivedKeys::DerivedKeys(std::string passphrase) : passphrase_(std::move(passphrase)) {}

DerivedKeys::~DerivedKeys()
{
    for (auto& [salt, key] : keys_)
        WipeBytes(key);
    Wipe(passphrase_);
}

std::size_t DerivedKeys::Derivations() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return derivations_;
}

std::string DerivedKeys::RawKeyText(const Salt& salt)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = keys_.find(salt);
    if (it == keys_.end()) {
        it = keys_.emplace(salt, DeriveKey(passphrase_, salt)).first;
        ++derivations_;
    }
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(3 + 2 * KeyBytes);
    text += "x'";
    for (unsigned char byte : it->second) {
        text += digits[byte >> 4];
        text += digits[byte & 0xf];
    }
    text += '\'';
    return text;
}

std::optional<Salt> SaltOf(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    Salt salt{};
    if (!in.read(reinterpret_cast<char*>(salt.data()), std::streamsize(salt.size()))) return std::nullopt;
    if (std::memcmp(salt.data(), PlainHeader, sizeof PlainHeader) == 0) return std::nullopt;
    return salt;
}

}  // namespace driftsort
