#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// The five predefined XML entities, in one pass.
std::string xmlEscape(std::string_view text);

// The post header: a title line linking to the page (for a local file: to `furl`, with the
// file's name as the link text). A rel word, when given, goes on the link.
std::string postHeader(const std::string& address, bool fromFile, const std::string& postTitle, const std::string& furl,
                       const std::string& linkRel = {});
// The escaped content of one post. WordPress takes a post's title only from a <title>
// element inside the content, so its path puts one in front of the header. `lead` (raw HTML,
// such as the featured image) comes before the header.
std::string postContent(const std::string& address, bool fromFile, const std::string& postTitle,
                        const std::string& postBody, const std::string& furl, bool withTitleElement = false,
                        const std::string& linkRel = {}, const std::string& lead = {});

// The file name part of a local path: after its last "\", ":" or "/".
std::string fileNameOf(const std::string& path);

// A random excerpt of T with two draws r1, r2 (0..32767), in that order.
std::string randomExcerpt(const std::string& text, int r1, int r2);

// XML-RPC request texts, each line followed by a line feed. Without `publish` the blog keeps
// the new post as a draft.
std::string newPostRequest(const std::string& appKey, const std::string& blogId, const std::string& user,
                           const std::string& pass, const std::string& escapedContent, bool publish = true);
std::string setPostCategoriesRequest(std::int32_t postId, const std::string& user, const std::string& pass,
                                     const std::vector<std::string>& categories);
std::string weblogUpdatesPingRequest(const std::string& postTitle, const std::string& blogAddress);

// The categories typed as "a, b,,c": pieces trimmed; an empty piece between commas counts,
// an empty last piece does not.
std::vector<std::string> splitCategories(const std::string& cat);
// A list an account field holds ("harbours, tides"): its items with their spaces collapsed,
// empty ones left out.
std::vector<std::string> splitFieldList(const std::string& list);

// The post id in a newPost answer already turned into text: line ends removed, then read as
// a whole number (leading blanks and a sign allowed, nothing after); 0 when unreadable.
std::int32_t readPostId(std::string textOfAnswer);

// The faultString of an XML-RPC fault answer, entities decoded; empty when there is none.
std::string xmlRpcFaultString(const std::string& answer);
// The text of the first struct member named `member` in an XML-RPC answer, entities decoded;
// empty when there is none.
std::string xmlRpcMemberText(const std::string& answer, const std::string& member);
// What a weblogUpdates.ping answer says, in words: whether the service took the ping (its
// flerror member), with the service's message.
std::string pingVerdict(const std::string& answer);
// Runs of blanks and control characters as one space, none at either end; past `limit` bytes
// the text is cut and ends with "...".
std::string collapseSpaces(std::string_view text, std::size_t limit = std::string::npos);
// A server's answer or message made fit for one log line: tags cut out, line breaks and runs of
// blanks folded into one space, at most `limit` bytes (an error page may be megabytes long).
std::string messageForLog(const std::string& text, std::size_t limit = 300);

// The blog's XML-RPC address: `wurl` followed directly by "/xmlrpc.php".
std::string wordpressXmlRpcAddress(const std::string& wurl);

// A ping entry is an XML-RPC ping when it holds "rpc" or equals the ping service address.
bool isXmlRpcPing(const std::string& entry, const std::string& pingService);
// A GET ping's address: the first "[URL]" replaced by the blog's address, unencoded.
std::string getPingAddress(const std::string& entry, const std::string& blogAddress);

// A page address is a web address when it holds "http://" or "https://" anywhere, in any case.
bool isWebAddress(const std::string& address);
// The address fetched for a web address: "/" is added only when nothing follows the host.
std::string fetchAddress(const std::string& address);

}  // namespace qm
