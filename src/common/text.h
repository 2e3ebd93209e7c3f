#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// Replaces the first occurrence, then searches again from the start until `from` is gone
// («///» with "//" -> "/" ends as «/»). `to` must not contain `from`.
std::string replaceAll(std::string text, std::string_view from, std::string_view to);
std::string replaceFirst(std::string text, std::string_view from, std::string_view to);

// Removes leading and trailing blanks and control characters (bytes 0..32).
std::string trim(std::string_view text);

// Stored-text encoding of project files: an apostrophe is kept as a form feed (12).
std::string encodeStored(std::string text);
std::string decodeStored(std::string text);

// Whether a byte at `at` starts a control character: bytes 0..31 and 127, and the controls
// 128..159 written in UTF-8 (0xc2 0x80..0x9f), which terminals obey as well. Returns its
// length in bytes, 0 for anything else.
std::size_t controlAt(std::string_view text, std::size_t at);
bool hasControls(std::string_view text);
// The text with its control characters written as "\xNN" per byte (two lower-case hex
// digits), so it stays one line and cannot steer a terminal; every other byte as it is.
std::string escapeControls(std::string_view text);
// The same, line by line: the line feeds between lines stay.
std::string escapeControlsInLines(std::string_view text);
// Appends "\xNN" for one byte.
void appendHexByte(std::string& out, unsigned char byte);

// ASCII-only case mapping: pages and addresses are 8-bit bytes, not a locale's text.
std::string toLowerAscii(std::string text);
std::string toUpperAscii(std::string text);

// The leading decimal number of a text (blanks skipped, optional sign); nullopt without
// digits or when the text holds more than the number.
std::optional<std::int32_t> parseInt32(std::string_view text);
// The same for 64 bits: blanks around, an optional sign, digits; nullopt when out of range.
std::optional<std::int64_t> parseInt64(std::string_view text);
// Leading blanks, optional sign, digits; anything after them is ignored; no digits gives 0.
std::int32_t leadingInt32(std::string_view text);

// Splits at CR LF, CR or LF; a final line ending makes no empty line.
std::vector<std::string> splitLines(std::string_view text);

// Appends code point `cp` in UTF-8 (1 to 4 bytes; no check that it is a valid scalar value).
void appendUtf8(std::string& out, std::uint32_t cp);
// Characters of UTF-8 text: its bytes that begin a code point.
std::size_t utf8Characters(std::string_view text);
// The byte offset after the first `count` characters of `text` (its size when it has fewer).
std::size_t utf8PrefixBytes(std::string_view text, std::size_t count);

// The positions of `texts` in bytewise order (unsigned bytes, a prefix first); equal texts keep
// their order. For 4 billion texts at most.
std::vector<std::uint32_t> stableTextOrder(const std::vector<std::string>& texts);
// The same for some of them: `positions` in the order of their texts, equal texts in the order
// given.
std::vector<std::uint32_t> stableTextOrder(const std::vector<std::string>& texts,
                                           const std::vector<std::uint32_t>& positions);

}  // namespace qm
