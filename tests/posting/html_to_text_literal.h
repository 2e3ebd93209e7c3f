#pragma once

// The plain rules of HTML to text, written as directly as possible and with their full cost:
// every removal and replacement starts its search again at the start of the text. It is the
// oracle that htmlToText must match byte for byte (tests and bench/bench_html.cpp).

#include <algorithm>
#include <string>

namespace qm::literal {

// Replaces the first occurrence, then searches again from the start, until none is left.
inline std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (;;) {
        const std::size_t at = text.find(from);
        if (at == std::string::npos)
            return text;
        text.replace(at, from.size(), to);
    }
}

// Deletes [i, j), or to the end when j lies beyond it.
inline void removeRange(std::string& text, std::size_t i, std::size_t j)
{
    text.erase(i, std::min(j, text.size()) - i);
}

inline bool containsAny(const std::string& text, std::initializer_list<const char*> parts)
{
    for (const char* p : parts)
        if (text.find(p) != std::string::npos)
            return true;
    return false;
}

inline std::string htmlToText(std::string text)
{
    const std::size_t nul = text.find('\0');
    if (nul != std::string::npos)
        text.resize(nul);

    // Comments.
    for (;;) {
        const std::size_t a = text.find("<!--");
        const std::size_t b = text.find("-->");
        if (a == std::string::npos || b == std::string::npos)
            break;
        removeRange(text, std::min(a, b), std::max(a, b) + 3);
    }
    // Tags.
    for (;;) {
        const std::size_t a = text.find('<');
        const std::size_t b = text.find('>');
        if (a == std::string::npos || b == std::string::npos)
            break;
        removeRange(text, std::min(a, b), std::max(a, b) + 1);
    }
    // Entities.
    text = replaceAll(text, "&lt;", "<");
    text = replaceAll(text, "&gt;", ">");
    text = replaceAll(text, "&amp;", "&");
    text = replaceAll(text, "&nbsp;", " ");
    // White space.
    while (containsAny(text, {"\n\n", "\r\n\r\n", "\r\r", " \r", " \n", " \r\n", "  "})) {
        text = replaceAll(text, "\n\n", "");
        text = replaceAll(text, " \n", "");
        text = replaceAll(text, " \r", "");
        text = replaceAll(text, " \r\n", "");
        text = replaceAll(text, "  ", "");
        text = replaceAll(text, "\r\n\r\n", "");
        text = replaceAll(text, "\r\r", "");
    }
    return text;
}

}  // namespace qm::literal
