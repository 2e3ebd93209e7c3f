/*
 * Turns a password into sealed Base64 text for a project file and back into plain text. Both
 * directions read the key from its file at each call and hold it in a Key for that call alone.
 * Sealing makes the key when there is none; opening does not, and hands the stored text back
 * unchanged when it proves not to be sealed. Telling a missing key from an unreadable one decides
 * between creating, passing through and failing.
 */
#include "project/password.h"

#include <sodium.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "common/platform_secret.h"

namespace qm {

namespace {

constexpr std::size_t kKeySize = crypto_secretbox_KEYBYTES;
static_assert(kKeySize == 32);

// sodium_init gives 1 when the library is already set up, so just a negative result fails. A throw
// leaves the flag unset, and the next call tries again.
void initSodium()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (sodium_init() < 0)
            throw std::runtime_error("libsodium could not be initialised");
    });
}

// Wiped when it goes out of scope.
struct Key {
    std::array<unsigned char, kKeySize> bytes{};
    ~Key() { sodium_memzero(bytes.data(), bytes.size()); }
};

std::string keyFolder()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (xdg && *xdg)
        base = xdg;
    else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : ".") + "/.config";
    }
    return base + "/quillmere";
}

enum class KeyState { Read, Missing, Unreadable };

struct KeyRead {
    KeyState state;
    std::string message;
};

KeyRead readKey(const std::string& path, Key& key)
{
    // One byte more than a key, so that a longer file can show up as more than 32 bytes and fail
    // the size test below.
    std::array<unsigned char, kKeySize + 1> buf{};
    const platform::SecretRead r = platform::readSecretFile(path, buf);
    // Copied before the state is looked at, so that one wipe of the buffer serves every return
    // below. The key counts only when Read is returned.
    std::memcpy(key.bytes.data(), buf.data(), kKeySize);
    sodium_memzero(buf.data(), buf.size());
    if (r.state == platform::SecretRead::State::Missing)
        return {KeyState::Missing, {}};
    if (r.state == platform::SecretRead::State::Failed)
        return {KeyState::Unreadable, "The password key " + path + " cannot be read: " + r.why};
    if (r.bytes != kKeySize)
        return {KeyState::Unreadable, "The password key " + path + " is damaged (it must hold 32 bytes)."};
    return {KeyState::Read, {}};
}

// A fresh key, created once: two processes that start at once agree on one key.
KeyRead createKey(const std::string& folder, const std::string& path, Key& key)
{
    std::string why;
    if (!platform::makePrivateFolder(folder, why))
        return {KeyState::Unreadable, "The folder " + folder + " cannot be created: " + why};
    randombytes_buf(key.bytes.data(), key.bytes.size());
    switch (platform::createSecretFile(path, key.bytes, why)) {
    case platform::SecretCreate::Created: return {KeyState::Read, {}};
    case platform::SecretCreate::Exists: return readKey(path, key);  // another process was first: use its key
    case platform::SecretCreate::Failed: break;
    }
    return {KeyState::Unreadable, "The password key " + path + " cannot be created: " + why};
}

}  // namespace

std::string passwordKeyPath() { return keyFolder() + "/key"; }

Result<std::string> protectPassword(const std::string& plain)
{
    initSodium();
    const std::string folder = keyFolder();
    const std::string path = folder + "/key";
    Key key;
    KeyRead r = readKey(path, key);
    // An unreadable key is not replaced: a new one could not open the passwords sealed with the
    // old one.
    if (r.state == KeyState::Missing)
        r = createKey(folder, path, key);
    if (r.state != KeyState::Read)
        return fail(r.message);

    // The layout is nonce, MAC, ciphertext. A password of 8 bytes takes 24 + 16 + 8 = 48 bytes,
    // which become 64 Base64 characters.
    std::vector<unsigned char> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
    randombytes_buf(sealed.data(), crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(sealed.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), sealed.data(),
                          key.bytes.data());
    // The encoded length counts the closing NUL, which the resize below cuts off again.
    std::string out(sodium_base64_ENCODED_LEN(sealed.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), sealed.data(), sealed.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(std::strlen(out.c_str()));
    return out;
}

Result<std::string> unprotectPassword(const std::string& stored)
{
    initSodium();
    constexpr std::size_t overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    std::vector<unsigned char> sealed(stored.size() / 4 * 3 + 3);
    std::size_t len = 0;
    const char* end = nullptr;
    // Decoding stops without an error at a character outside the alphabet, hence the test of the
    // end pointer. A plain "secret12" does decode, but to 6 bytes, short of the 40 that nonce and
    // MAC take.
    if (stored.empty() ||
        sodium_base642bin(sealed.data(), sealed.size(), stored.data(), stored.size(), nullptr, &len, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != stored.data() + stored.size() || len < overhead)
        return stored;  // not our form: a plain password

    const std::string path = passwordKeyPath();
    Key key;
    const KeyRead r = readKey(path, key);
    if (r.state == KeyState::Missing)
        return stored;  // nothing was ever sealed for this user
    if (r.state == KeyState::Unreadable)
        return fail(r.message);

    // Exactly 40 decoded bytes stand for a sealed empty password.
    std::string plain(len - overhead, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                   sealed.data() + crypto_secretbox_NONCEBYTES, len - crypto_secretbox_NONCEBYTES,
                                   sealed.data(), key.bytes.data()) != 0)
        return stored;  // Base64 that our key does not open: a plain password after all
    return plain;
}

}  // namespace qm
