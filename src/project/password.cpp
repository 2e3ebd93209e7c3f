#include "project/password.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace qm {

namespace {

constexpr std::size_t kKeySize = crypto_secretbox_KEYBYTES;
static_assert(kKeySize == 32);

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

std::string errnoText(int err) { return std::strerror(err); }

enum class KeyState { Read, Missing, Unreadable };

struct KeyRead {
    KeyState state;
    std::string message;
};

KeyRead readKey(const std::string& path, Key& key)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT)
            return {KeyState::Missing, {}};
        return {KeyState::Unreadable, "The password key " + path + " cannot be read: " + errnoText(errno)};
    }
    std::array<unsigned char, kKeySize + 1> buf{};
    std::size_t got = 0;
    bool failed = false;
    int err = 0;
    while (got < buf.size()) {
        const ssize_t n = ::read(fd, buf.data() + got, buf.size() - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            failed = true;
            err = errno;
            break;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    std::memcpy(key.bytes.data(), buf.data(), kKeySize);
    sodium_memzero(buf.data(), buf.size());
    if (failed)
        return {KeyState::Unreadable, "The password key " + path + " cannot be read: " + errnoText(err)};
    if (got != kKeySize)
        return {KeyState::Unreadable, "The password key " + path + " is damaged (it must hold 32 bytes)."};
    return {KeyState::Read, {}};
}

bool makeFolder(const std::string& path)
{
    // Creates every missing level; the last one is ours and private.
    std::string::size_type pos = 1;
    while ((pos = path.find('/', pos)) != std::string::npos) {
        const std::string part = path.substr(0, pos);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        ++pos;
    }
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    return true;
}

// Writes a fresh key beside the final name and links it into place, so two processes that
// start at once agree on one key and a half-written key is never seen.
KeyRead createKey(const std::string& folder, const std::string& path, Key& key)
{
    if (!makeFolder(folder))
        return {KeyState::Unreadable, "The folder " + folder + " cannot be created: " + errnoText(errno)};
    randombytes_buf(key.bytes.data(), key.bytes.size());
    std::string temp = path + ".new-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return {KeyState::Unreadable, "The password key " + path + " cannot be created: " + errnoText(errno)};
    ::fchmod(fd, 0600);
    bool ok = ::write(fd, key.bytes.data(), key.bytes.size()) == static_cast<ssize_t>(key.bytes.size());
    ok = ok && ::fsync(fd) == 0;
    const int err = errno;
    ::close(fd);
    if (!ok) {
        ::unlink(temp.c_str());
        return {KeyState::Unreadable, "The password key " + path + " cannot be created: " + errnoText(err)};
    }
    const int linked = ::link(temp.c_str(), path.c_str());
    const int linkErr = errno;
    ::unlink(temp.c_str());
    if (linked != 0) {
        if (linkErr == EEXIST)
            return readKey(path, key);  // another process was first: use its key
        return {KeyState::Unreadable, "The password key " + path + " cannot be created: " + errnoText(linkErr)};
    }
    return {KeyState::Read, {}};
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
    if (r.state == KeyState::Missing)
        r = createKey(folder, path, key);
    if (r.state != KeyState::Read)
        return fail(r.message);

    std::vector<unsigned char> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
    randombytes_buf(sealed.data(), crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(sealed.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), sealed.data(),
                          key.bytes.data());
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

    std::string plain(len - overhead, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                   sealed.data() + crypto_secretbox_NONCEBYTES, len - crypto_secretbox_NONCEBYTES,
                                   sealed.data(), key.bytes.data()) != 0)
        return stored;  // Base64 that our key does not open: a plain password after all
    return plain;
}

}  // namespace qm
