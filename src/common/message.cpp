/*
 * Turns message codes and their arguments into English text, and whole messages into a storable
 * string and back. Text is made by looking up a code's template in an index built from the table
 * and filling in the arguments. The stored form names each line by its template, so reading it
 * back searches the codes for the same template and then checks the argument count. Storing and
 * reading must therefore agree on the two separator marks.
 */
#include "common/message.h"

#include <algorithm>
#include <array>

#include "common/message_table.h"

namespace qm {

namespace {

constexpr std::size_t kCodes = static_cast<std::size_t>(Code::Count_);

// The table in code order, checked once: every code has exactly one entry.
const std::array<const texts::Entry*, kCodes>& byCode()
{
    static const std::array<const texts::Entry*, kCodes> all = [] {
        // Starts as null pointers, so a code the table lacks yields null, which the lookups below
        // turn into an empty template or false.
        std::array<const texts::Entry*, kCodes> out{};
        for (const texts::Entry& e : texts::kTable)
            out[static_cast<std::size_t>(e.code)] = &e;
        return out;
    }();
    return all;
}

const texts::Entry* entryOf(Code code)
{
    const auto i = static_cast<std::size_t>(code);
    // Count_ and anything above it give null instead of reading past the array.
    return i < kCodes ? byCode()[i] : nullptr;
}

}  // namespace

std::string_view templateOf(Code code)
{
    const texts::Entry* e = entryOf(code);
    return e ? std::string_view(e->text) : std::string_view();
}

bool translatable(Code code)
{
    const texts::Entry* e = entryOf(code);
    return e && e->translatable;
}

std::size_t argCountOf(Code code)
{
    // The highest placeholder counts, not how many there are: "%2 of %2" takes 2 arguments.
    // Comparing i + 1 with the size keeps an empty template from wrapping below zero.
    std::size_t most = 0;
    const std::string_view t = templateOf(code);
    for (std::size_t i = 0; i + 1 < t.size(); ++i)
        if (t[i] == '%' && t[i + 1] >= '1' && t[i + 1] <= '9')
            most = std::max<std::size_t>(most, static_cast<std::size_t>(t[i + 1] - '0'));
    return most;
}

std::string fillTemplate(std::string_view text, const std::vector<std::string>& args)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // One digit only: "%10" with the argument "a" becomes "a0". The inserted text goes
        // straight to the output and is not scanned again.
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            const auto n = static_cast<std::size_t>(text[i + 1] - '1');
            if (n < args.size()) {
                out += args[n];
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::string TextLine::text() const { return fillTemplate(templateOf(code), args); }

Message Message::free(std::string text) { return Message(Code::Other, {std::move(text)}); }

namespace {
constexpr char kLineMark = '\x1e';
constexpr char kArgMark = '\x1f';
}  // namespace

std::string storedMessage(const Message& message)
{
    // Also true for a message without lines, so that is stored as an empty string too, which
    // messageFromStored answers with nullopt.
    if (std::all_of(message.lines.begin(), message.lines.end(),
                    [](const TextLine& l) { return l.code == Code::Other; }))
        return {};
    std::string out;
    for (std::size_t i = 0; i < message.lines.size(); ++i) {
        if (i > 0)
            out += kLineMark;
        out += templateOf(message.lines[i].code);
        for (const std::string& a : message.lines[i].args) {
            out += kArgMark;
            // An argument never holds the marks (a server's words are one line by then); a mark
            // that slipped in is dropped rather than misread as a boundary.
            for (const char c : a)
                if (c != kLineMark && c != kArgMark)
                    out += c;
        }
    }
    return out;
}

std::optional<Message> messageFromStored(std::string_view stored)
{
    if (stored.empty())
        return std::nullopt;
    Message m;
    for (std::string_view rest = stored;;) {
        // Without a mark, end is npos and substr takes all the rest, so the last line needs no
        // closing mark. The same holds for cut in a line without arguments.
        const std::size_t end = rest.find(kLineMark);
        std::string_view line = rest.substr(0, end);
        const std::size_t cut = line.find(kArgMark);
        const std::string_view templ = line.substr(0, cut);
        TextLine t;
        bool known = false;
        for (std::size_t c = 0; c < static_cast<std::size_t>(Code::Count_); ++c)
            if (templateOf(static_cast<Code>(c)) == templ) {
                t.code = static_cast<Code>(c);
                known = true;
                break;
            }
        if (!known)
            return std::nullopt;
        // Each turn starts at the mark before an argument, so an empty argument survives: a
        // template followed by mark, "a", mark gives "a" and "".
        for (std::size_t at = cut; at != std::string_view::npos;) {
            const std::size_t next = line.find(kArgMark, at + 1);
            t.args.emplace_back(line.substr(at + 1, next == std::string_view::npos ? next : next - at - 1));
            at = next;
        }
        // storedMessage does not check the count, so a message built with too few or too many
        // arguments is stored but does not read back.
        if (t.args.size() != argCountOf(t.code))
            return std::nullopt;
        m.lines.push_back(std::move(t));
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    return m;
}

std::string Message::text() const
{
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out += '\n';
        out += lines[i].text();
    }
    return out;
}

bool Message::has(Code code) const
{
    for (const TextLine& l : lines)
        if (l.code == code)
            return true;
    return false;
}

Message Message::then(const Message& more) const
{
    // Appending to a copy leaves this message unchanged and lets `more` be this same message.
    Message out = *this;
    out.lines.insert(out.lines.end(), more.lines.begin(), more.lines.end());
    return out;
}

}  // namespace qm
