#pragma once

#include <string>
#include <string_view>

namespace qm {

// HTML (a page, a section of one, or a server's XML answer) to plain text: comments and tags
// cut out, the four entities &lt; &gt; &amp; &nbsp; decoded, white-space pairs deleted. The
// text ends at its first NUL byte. Runs in linear time; gives exactly the bytes of the plain
// repeat-from-the-start rules (pairing the first "<" with the first ">" wherever they stand,
// deleting pairs rather than shrinking them), quirks included.
std::string htmlToText(std::string_view page);

}  // namespace qm
