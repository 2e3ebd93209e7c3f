#pragma once

#include <string>

#include "common/result.h"

namespace qm {

// Passwords in project files are sealed with a per-user key (libsodium secretbox, random nonce
// in front) and written as Base64. The key lives in $XDG_CONFIG_HOME/quillmere/key (or
// $HOME/.config/quillmere/key), readable by its owner only.
std::string passwordKeyPath();

// The stored form of a password. Creates the key on first use. Fails (with a message that
// never holds the password) when the key cannot be read or created.
Result<std::string> protectPassword(const std::string& plain);

// The password of a stored value. A value that is not Base64 of something the key opens is
// the password itself (a file may hold plain passwords). Fails only when the value looks
// sealed and the key exists but cannot be read: taking the sealed text as the password would
// seal it a second time on the next save.
Result<std::string> unprotectPassword(const std::string& stored);

}  // namespace qm
