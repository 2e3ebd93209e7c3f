/*
 * Reads the addresses out of a sitemap, and inflates gzip data under a size limit. readSitemap
 * refuses a document type first, then hands the whole document to libxml2 in one push; the
 * callbacks run inside that call and gather their results in one SitemapReader, whose flags are
 * judged afterwards. They track the nesting depth so that only a location directly inside an entry
 * is taken. readSitemap does not inflate, so compressed data has to go through gunzip first.
 */
#include "harvest/sitemap.h"

#include <libxml/parser.h>
#include <zlib.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

#include "common/text.h"
#include "harvest/xml_reader.h"

namespace qm {

namespace {

// The protocol allows locations below 2,048 characters; anything far longer is garbage.
constexpr std::size_t kMaxLocation = 8192;

// What a document type in front of the root says: a page's ("<!DOCTYPE html>") that it is no
// sitemap; a sitemap's own, and any internal subset (where entities live), is refused unread.
std::optional<Code> doctypeVerdict(std::string_view doc)
{
    if (xmlDeclaresEntities(doc))
        return Code::SitemapDtdRefused;
    for (std::size_t i = doc.find("<!"); i != std::string_view::npos; i = doc.find("<!", i + 2)) {
        const std::string head = toLowerAscii(std::string(doc.substr(i, std::min<std::size_t>(doc.size() - i, 256))));
        if (head.starts_with("<!--"))
            continue;
        if (!head.starts_with("<!doctype"))
            break;
        // Both codes refuse the document; they only tell a page from a sitemap that brings its own
        // document type.
        const std::string decl = head.substr(0, head.find('>'));
        if (decl.find("urlset") == std::string::npos && decl.find("sitemapindex") == std::string::npos)
            return Code::SitemapNotXml;
        return Code::SitemapDtdRefused;
    }
    return std::nullopt;
}

// The reader's state between libxml2's SAX calls.
struct SitemapReader {
    xmlParserCtxtPtr ctxt = nullptr;
    std::size_t maxEntries = 0;
    SitemapEntries out;
    bool rootSeen = false;
    bool notSitemap = false;
    std::string rootNs;
    int depth = 0;
    std::string parent;  // the element around the current one at depth 2
    bool inLoc = false;
    bool locBroken = false;  // an entity that is not defined: the location is dropped
    std::string locText;

    static std::string_view text(const xmlChar* s)
    {
        return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
    }

    void start(std::string_view local, std::string_view ns)
    {
        if (depth == 0) {
            // depth falls back to 0 after the root closes, so rootSeen catches a second root.
            if (rootSeen || (local != "urlset" && local != "sitemapindex")) {
                notSitemap = true;
                xmlStopParser(ctxt);
            }
            rootSeen = true;
            rootNs = ns;
            out.kind = local == "urlset" ? SitemapEntries::Kind::UrlSet : SitemapEntries::Kind::Index;
        } else if (depth == 1) {
            parent = local;
        } else if (depth == 2 && local == "loc" && ns == rootNs &&
                   parent == (out.kind == SitemapEntries::Kind::UrlSet ? "url" : "sitemap")) {
            // urlset opens at depth 0, url at 1 and loc at 2. The namespace test leaves out a loc
            // that belongs to an extension.
            inLoc = true;
            locBroken = false;
            locText.clear();
        }
        ++depth;
    }

    void end()
    {
        // Lowered first, so an element closes at the depth it opened at: 2 is the location itself,
        // while a child inside it closes at 3 and changes nothing.
        --depth;
        if (!inLoc || depth != 2)
            return;
        inLoc = false;
        std::string location = trim(locText);
        if (locBroken || location.empty())
            return;
        // Checked only when another usable location turns up, so cut means more were there: with
        // maxEntries 2, two locations leave it false and the third sets it.
        if (out.locations.size() >= maxEntries) {
            out.cut = true;
            xmlStopParser(ctxt);
            return;
        }
        out.locations.push_back(std::move(location));
    }

    void characters(const xmlChar* s, int n)
    {
        if (!inLoc)
            return;
        // libxml2 may deliver one text in several calls, and s is not null-terminated.
        locText.append(reinterpret_cast<const char*>(s), static_cast<std::size_t>(n));
        // Shares the flag for undefined entities, so end() drops an overlong location whole
        // instead of storing a shortened one.
        locBroken = locBroken || locText.size() > kMaxLocation;
    }
};

}  // namespace

Result<SitemapEntries> readSitemap(std::string_view doc, std::size_t maxEntries)
{
    if (const auto verdict = doctypeVerdict(doc))
        return fail(*verdict);
    if (doc.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return fail(Code::SitemapNotXml);
    initXmlLibrary();
    SitemapReader r;
    r.maxEntries = maxEntries;
    xmlSAXHandler sax{};
    // Without this mark libxml2 would not use the namespace-aware callbacks or serror.
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = [](void* ctx, const xmlChar* local, const xmlChar*, const xmlChar* uri, int, const xmlChar**,
                            int, int, const xmlChar**) {
        static_cast<SitemapReader*>(ctx)->start(SitemapReader::text(local), SitemapReader::text(uri));
    };
    sax.endElementNs = [](void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
        static_cast<SitemapReader*>(ctx)->end();
    };
    sax.characters = [](void* ctx, const xmlChar* s, int n) { static_cast<SitemapReader*>(ctx)->characters(s, n); };
    sax.cdataBlock = sax.characters;
    // Every message is kept quiet; an entity the document never defined spoils its location.
    sax.serror = [](void* ctx, xmlErrorPtr e) {
        auto* r = static_cast<SitemapReader*>(ctx);
        if (e && e->code == XML_ERR_UNDECLARED_ENTITY && r->inLoc)
            r->locBroken = true;
    };
    // No XML_PARSE_NOENT, DTDLOAD or HUGE; recovery reads on past a broken entry, and a
    // document cut short gives what was read.
    std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> ctxt(
        xmlCreatePushParserCtxt(&sax, &r, nullptr, 0, nullptr), xmlFreeParserCtxt);
    if (!ctxt)
        return fail(Code::SitemapNotXml);
    // Must be set before the parse, since start and end stop the parser through it.
    r.ctxt = ctxt.get();
    xmlCtxtUseOptions(ctxt.get(), XML_PARSE_NONET | XML_PARSE_RECOVER | XML_PARSE_NOWARNING | XML_PARSE_NOERROR);
    ctxt->sax->serror = sax.serror;
    // The final 1 marks the end of input. The result is ignored because recovery reads on past
    // errors; the flags below decide instead.
    xmlParseChunk(ctxt.get(), doc.data(), static_cast<int>(doc.size()), 1);
    if (r.notSitemap || !r.rootSeen)
        return fail(Code::SitemapNotXml);
    return std::move(r.out);
}

bool looksGzipped(std::string_view data)
{
    // Compared as unsigned, since 0x8b in a signed char is negative and would never be equal.
    return data.size() >= 2 && static_cast<unsigned char>(data[0]) == 0x1f &&
           static_cast<unsigned char>(data[1]) == 0x8b;
}

Result<std::string> gunzip(std::string_view data, std::size_t maxBytes)
{
    z_stream z{};
    // Adding 16 to the window size makes zlib accept a gzip wrapper only.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
        return fail(Code::GzipNoStart);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    std::string out;
    char buffer[65536];
    int code = Z_OK;
    while (code != Z_STREAM_END) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        code = inflate(&z, Z_NO_FLUSH);
        if (code != Z_OK && code != Z_STREAM_END) {
            // z_stream has no destructor, so each way out after inflateInit2 has to call
            // inflateEnd.
            inflateEnd(&z);
            return fail(Code::GzipBroken);
        }
        const std::size_t got = sizeof buffer - z.avail_out;
        // out never holds more than maxBytes, so the subtraction cannot wrap. With a limit of
        // 100000, the first 65536 bytes fit and a second full buffer exceeds the 34464 left.
        if (got > maxBytes - out.size()) {
            inflateEnd(&z);
            return fail(Code::GzipTooLarge, {std::to_string(maxBytes)});
        }
        out.append(buffer, got);
        if (code == Z_OK && got == 0 && z.avail_in == 0) {
            inflateEnd(&z);
            return fail(Code::GzipCutShort);
        }
    }
    inflateEnd(&z);
    return out;
}

}  // namespace qm
