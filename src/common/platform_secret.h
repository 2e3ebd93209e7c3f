#pragma once

// Small private files (the per-user key): read into the caller's buffer so the caller can wipe
// it, and created once, whole and readable by their owner only.

#include <cstddef>
#include <span>
#include <string>

namespace qm::platform {

struct SecretRead {
    enum class State { Read, Missing, Failed } state = State::Failed;
    std::size_t bytes = 0;  // how many bytes went into the buffer
    std::string why;        // the system's reason when Failed
};

// Reads at most buf.size() bytes of `path`, never following a symbolic link at the last step.
SecretRead readSecretFile(const std::string& path, std::span<unsigned char> buf);

// Creates every missing level of `path`; the folders made are private to their owner.
bool makePrivateFolder(const std::string& path, std::string& why);

// Writes `bytes` beside `path` (mode 0600, synced) and links it into place, so two processes
// that start at once agree on one file and a half-written one is never seen.
enum class SecretCreate { Created, Exists, Failed };
SecretCreate createSecretFile(const std::string& path, std::span<const unsigned char> bytes, std::string& why);

}  // namespace qm::platform
