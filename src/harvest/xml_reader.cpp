/*
 * Wraps libxml2's pull reader so that callers step through a document with next() and ask the
 * accessors about the node it stopped at. open() sets up a State holding the libxml2 reader and
 * the first error its handler reports, and next() turns that error into a failure. There is no
 * recovery: once an error is recorded, each later next() fails. xmlDeclaresEntities works on the
 * raw text without a reader, so callers can ask it before open().
 */
#include "harvest/xml_reader.h"

#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include <climits>
#include <mutex>

namespace qm {

namespace {

// The view points into libxml2's memory, so it has to be copied if it is needed after the next
// read. Null becomes empty.
std::string_view view(const xmlChar* s)
{
    return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

// For strings libxml2 allocates for the caller: copies them, then frees them. Null becomes
// nullopt, so a missing attribute differs from an empty one.
std::optional<std::string> owned(xmlChar* s)
{
    if (!s)
        return std::nullopt;
    std::string text(reinterpret_cast<const char*>(s));
    xmlFree(s);
    return text;
}

}  // namespace

void initXmlLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

struct XmlReader::State {
    xmlTextReaderPtr reader = nullptr;
    std::string error;
    std::string address;
    ~State()
    {
        if (reader)
            xmlFreeTextReader(reader);
    }
};

Result<std::unique_ptr<XmlReader>> XmlReader::open(std::string_view document, std::string_view address)
{
    initXmlLibrary();
    // libxml2 takes the size as an int. No copy of the document is made here, so its bytes should
    // outlive the reader.
    if (document.size() > static_cast<std::size_t>(INT_MAX))
        return fail(Code::XmlTooLarge);
    std::unique_ptr<XmlReader> r(new XmlReader());
    r->s_ = std::make_unique<State>();
    r->s_->address = std::string(address);
    // No XML_PARSE_NOENT (entities stay references), no XML_PARSE_DTDLOAD or DTDATTR (nothing
    // outside is read), XML_PARSE_NONET (not even by accident), no XML_PARSE_HUGE (libxml2 keeps
    // its limits on names, texts and depth).
    r->s_->reader = xmlReaderForMemory(document.data(), static_cast<int>(document.size()), r->s_->address.c_str(),
                                       nullptr, XML_PARSE_NONET | XML_PARSE_NOCDATA | XML_PARSE_NOWARNING);
    if (!r->s_->reader)
        return fail(Code::XmlUnreadable);
    // State is on the heap, so the pointer given to the handler stays valid when the unique_ptr is
    // moved to the caller.
    xmlTextReaderSetStructuredErrorHandler(
        r->s_->reader,
        [](void* arg, xmlErrorPtr e) {
            auto* st = static_cast<State*>(arg);
            // Skips warnings and keeps the first error, since later ones often follow from it.
            if (!e || e->level < XML_ERR_ERROR || !st->error.empty())
                return;
            std::string m = e->message ? e->message : "malformed XML";
            while (!m.empty() && (m.back() == '\n' || m.back() == ' '))
                m.pop_back();
            st->error = m + " (line " + std::to_string(e->line) + ")";
        },
        r->s_.get());
    return r;
}

XmlReader::~XmlReader() = default;

Result<bool> XmlReader::next()
{
    const int rc = xmlTextReaderRead(s_->reader);
    // An error may be recorded even when the read returned a node, so rc alone is not enough.
    if (rc < 0 || !s_->error.empty())
        return s_->error.empty() ? fail(Code::XmlMalformed) : fail(s_->error);  // the parser's own words
    // The end is a success holding false, so callers test the result first and its value second.
    if (rc == 0)
        return false;
    if (depth() > kMaxDepth)
        return fail(Code::XmlTooDeep, {std::to_string(kMaxDepth)});
    return true;
}

int XmlReader::nodeType() const { return xmlTextReaderNodeType(s_->reader); }
int XmlReader::depth() const { return xmlTextReaderDepth(s_->reader); }
std::string_view XmlReader::localName() const { return view(xmlTextReaderConstLocalName(s_->reader)); }
std::string_view XmlReader::namespaceUri() const { return view(xmlTextReaderConstNamespaceUri(s_->reader)); }
std::string_view XmlReader::value() const { return view(xmlTextReaderConstValue(s_->reader)); }
bool XmlReader::isEmptyElement() const { return xmlTextReaderIsEmptyElement(s_->reader) == 1; }
bool XmlReader::hasAttributes() const { return xmlTextReaderHasAttributes(s_->reader) == 1; }

std::optional<std::string> XmlReader::attribute(const char* name) const
{
    return owned(xmlTextReaderGetAttribute(s_->reader, reinterpret_cast<const xmlChar*>(name)));
}

std::optional<std::string> XmlReader::attribute(const char* localName, std::string_view namespaceUri) const
{
    // libxml2 needs a terminating null, which a string_view does not promise.
    const std::string ns(namespaceUri);
    return owned(xmlTextReaderGetAttributeNs(s_->reader, reinterpret_cast<const xmlChar*>(localName),
                                             reinterpret_cast<const xmlChar*>(ns.c_str())));
}

std::string XmlReader::innerXml() const { return owned(xmlTextReaderReadInnerXml(s_->reader)).value_or(""); }

// Reports an internal subset, the bracketed part of a document type, without looking for an entity
// in it. A document type with only an outside reference gives false, and so does one cut off
// before any bracket.
bool xmlDeclaresEntities(std::string_view document)
{
    // Walks the prolog: the XML declaration, processing instructions, comments and blanks,
    // up to the first element.
    std::size_t at = 0;
    for (;;) {
        at = document.find('<', at);
        if (at == std::string_view::npos)
            return false;
        const std::string_view rest = document.substr(at);
        if (rest.substr(0, 2) == "<?") {
            at = document.find("?>", at + 2);
        } else if (rest.substr(0, 4) == "<!--") {
            at = document.find("-->", at + 4);
        } else if (rest.substr(0, 9) == "<!DOCTYPE") {
            char quote = 0;
            for (std::size_t i = at + 9; i < document.size(); ++i) {
                const char c = document[i];
                // Inside quotes a bracket is only text: SYSTEM "a[1].dtd" does not count as a
                // subset.
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '[') {
                    return true;
                } else if (c == '>') {
                    return false;
                }
            }
            return false;
        } else {
            return false;
        }
        if (at == std::string_view::npos)
            return false;
    }
}

}  // namespace qm
