#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace qm {

// A streaming reader over an XML document from outside (feeds, OPML), on libxml2's text
// reader: no network, no DTD loaded, no entity substituted, libxml2's own depth and size limits
// kept (no "huge" mode), and a depth limit of its own. Errors come back as the first message
// the parser gave, with its line; nothing is printed.
class XmlReader {
public:
    static constexpr int kMaxDepth = 128;

    // The document must outlive the reader. `address` is the document's own address.
    static Result<std::unique_ptr<XmlReader>> open(std::string_view document, std::string_view address);
    ~XmlReader();
    XmlReader(const XmlReader&) = delete;
    XmlReader& operator=(const XmlReader&) = delete;

    // Moves to the next node: true on a node, false at the end, an error for malformed text.
    Result<bool> next();

    int nodeType() const;  // libxml2's XML_READER_TYPE_*
    int depth() const;
    std::string_view localName() const;
    std::string_view namespaceUri() const;
    std::string_view value() const;
    bool isEmptyElement() const;
    bool hasAttributes() const;
    std::optional<std::string> attribute(const char* name) const;
    std::optional<std::string> attribute(const char* localName, std::string_view namespaceUri) const;
    // The markup inside the current element, as text.
    std::string innerXml() const;

private:
    XmlReader() = default;
    struct State;
    std::unique_ptr<State> s_;
};

// Whether the document's type declaration has an internal subset (entity declarations live
// there; so do the bombs made of them). Looked at before any parsing.
bool xmlDeclaresEntities(std::string_view document);

// libxml2's one-time set-up; safe to call from any thread, any number of times.
void initXmlLibrary();

}  // namespace qm
