/*
 * Reads and creates small owner-only files with plain POSIX calls. Reading fills the caller's
 * buffer directly, so no other copy is made here. Creating goes through a finished temporary file
 * that is then linked to its final name; the folder must exist by then, which makePrivateFolder()
 * can see to.
 */
#include "common/platform_secret.h"

#if defined(_WIN32)
#error "platform_secret: private key files need a Windows implementation (CreateFile with an owner-only ACL)"
#endif

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qm::platform {

SecretRead readSecretFile(const std::string& path, std::span<unsigned char> buf)
{
    SecretRead r;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        // Only an absent path counts as Missing; a symbolic link at the last step gives Failed.
        r.state = errno == ENOENT ? SecretRead::State::Missing : SecretRead::State::Failed;
        r.why = std::strerror(errno);
        return r;
    }
    r.state = SecretRead::State::Read;
    // A full buffer ends the read as well, so bytes equal to buf.size() does not tell whether the
    // file goes on.
    while (r.bytes < buf.size()) {
        const ssize_t n = ::read(fd, buf.data() + r.bytes, buf.size() - r.bytes);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            r.state = SecretRead::State::Failed;
            r.why = std::strerror(errno);
            break;
        }
        if (n == 0)
            break;
        r.bytes += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return r;
}

bool makePrivateFolder(const std::string& path, std::string& why)
{
    // Starting at 1 skips a leading slash: "/a/b" makes "/a", then "/a/b".
    std::string::size_type pos = 1;
    for (;;) {
        pos = path.find('/', pos);
        const std::string part = pos == std::string::npos ? path : path.substr(0, pos);
        // A level that exists already is accepted and keeps its mode.
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            why = std::strerror(errno);
            return false;
        }
        if (pos == std::string::npos)
            return true;
        ++pos;
    }
}

SecretCreate createSecretFile(const std::string& path, std::span<const unsigned char> bytes, std::string& why)
{
    // The temporary name lies in the same folder because a hard link cannot cross file systems.
    std::string temp = path + ".new-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        why = std::strerror(errno);
        return SecretCreate::Failed;
    }
    ::fchmod(fd, 0600);
    bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ok = ok && ::fsync(fd) == 0;
    const int err = errno;
    ::close(fd);
    if (!ok) {
        ::unlink(temp.c_str());
        why = std::strerror(err);
        return SecretCreate::Failed;
    }
    // Unlike rename(), link() never replaces an existing file: the later of two processes gets
    // EEXIST.
    const int linked = ::link(temp.c_str(), path.c_str());
    const int linkErr = errno;
    ::unlink(temp.c_str());
    if (linked == 0)
        return SecretCreate::Created;
    if (linkErr == EEXIST)
        return SecretCreate::Exists;
    why = std::strerror(linkErr);
    return SecretCreate::Failed;
}

}  // namespace qm::platform
