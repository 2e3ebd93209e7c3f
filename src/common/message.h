#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// What a core text says, by code. Each code's English template (with %1, %2 for its arguments)
// is in the one table in common/message_table.h; the window translates by code, the log and the
// command line print the English.
enum class Code : std::uint16_t {
    Other,  // free text that has no code yet: its one argument is the whole text

    // project files
    LoadingFileFailed,
    SavingFileFailed,
    CouldNotOpenFile,
    CorruptedData,
    CouldNotCreateFile,
    CouldNotCreateStructure,
    CouldNotWriteData,
    SaveErrorColon,
    SaveError,
    SqlErrorColon,
    FileInUse,
    FileHasTriggers,
    ProjectDamagedShown,
    ProjectDamagedNothingWritten,
    ProjectInUseNothingWritten,
    ProjectCannotBeOpened,
    ProjectCannotBeOpenedWhy,
    OpenInAnotherQuillmere,
    VisitDateNotWritten,
    ProjectFileUnreadable,
    ProjectTableNotTable,
    ProjectTableLacksColumn,
    ProjectNoLongerLoaded,
    JournalNotWritten,
    JournalUnreadable,
    LedgerNotWritten,

    // program settings
    Unrecoverable,
    RegistryUnreachable,
    OptionsNotSaved,

    // project commands
    FileAlreadyLoaded,
    AccountSettingsSaved,

    // progress (status bar, harvest dialog)
    GettingUrlStage,
    GettingUrlCount,
    GettingUrl,
    GettingPage,
    PostingToBlog,
    PingingBlog,
    ExtraDelay,
    SendingPing,

    // preview
    FileEmptyOrUnreadable,
    PageEmpty,

    // web
    RequestCancelled,
    TooManyRedirects,
    HttpStatus,  // an answer with an error status: the status line; Error::status has the number
    ReadTimedOut,
    TransferTooLong,
    TransferTooLongSecond,
    PageTooLarge,
    HeadersTooLarge,
    MalformedHeaders,
    NoStatusLine,

    // platform and system
    CannotReadFile,
    SodiumNotInitialised,
    Cancelled,
    LocalPortCannotOpen,
    LocalPortNotOpen,
    LocalPortFailed,

    // Blogger
    BloggerNotConnected,
    BloggerConnectionInvalid,
    BloggerCannotStore,
    BloggerCannotStoreWhy,
    BloggerSignInUnreachable,
    BloggerSignInRefused,
    BloggerNoAccessToken,
    BloggerNoRefreshToken,
    BloggerNoClientId,
    BloggerNoBlogId,

    // address lists
    LineTooLong,

    // XML documents
    XmlTooLarge,
    XmlUnreadable,
    XmlMalformed,
    XmlTooDeep,

    // sitemaps
    SitemapNotXml,
    SitemapDtdRefused,
    GzipNoStart,
    GzipBroken,
    GzipTooLarge,
    GzipCutShort,

    // feeds and OPML files
    FeedIsHtml,
    FeedNotAFeed,
    FeedEntitiesRefused,
    FeedTooLargeMb,
    FeedInflateFailed,
    RedirectNotHttp,
    JsonTooDeep,
    JsonMalformed,
    OpmlTooLarge,
    OpmlUnreadable,
    NotOpml,
    OpmlTooManyOutlines,
    NotHttpAddress,
    WebPageNotFeed,
    WebPageNamesFeeds,
    RobotsDisallowFeed,
    FeedTooLarge,
    NotAFeed,

    // Ghost and Micropub accounts
    GhostKeyNoColon,
    GhostKeyNotHex,
    MicropubSiteAnswered,
    MicropubNoEndpoint,
    MicropubNoSite,
    TokenEndpointNoJson,
    TokenEndpointRefused,
    TokenEndpointNoToken,
    TokenEndpointUnreachable,
    TokenForAnotherSite,
    IndieAuthMetadataNotJson,
    IndieAuthNoEndpoints,
    NoAccountField,

    // post options
    OptionStatusValue,
    OptionTooManyTags,
    OptionUnknown,
    OptionOnOff,
    OptionTemplate,
    OptionChoice,
    OptionImageMaxKb,
    OptionTextLimit,

    // featured images
    ImageNotHttp,
    ImageTooLarge,
    ImageUnknownType,

    // WordPress
    WordPressRestLoginRefused,
    WordPressXmlRpcLoginRefused,
    WordPressNotNewPost,
    WordPressNotPostList,

    Count_
};

// The English template of a code (empty for a code the table lacks) and the number of arguments
// it takes (its highest placeholder).
std::string_view templateOf(Code code);
std::size_t argCountOf(Code code);
// Whether the window has a translation source for the code (its template is in the .ts file).
bool translatable(Code code);

// %1 and %2 (up to %9) replaced by the arguments in one pass, so an argument holding "%2"
// stays as it is; a placeholder without an argument stays too.
std::string fillTemplate(std::string_view text, const std::vector<std::string>& args);

// One line of a text: a code and its arguments.
struct TextLine {
    Code code = Code::Other;
    std::vector<std::string> args;

    std::string text() const;
    bool operator==(const TextLine&) const = default;
};

// A text of one or more lines, each made from its code (the English lines joined by '\n').
struct Message {
    std::vector<TextLine> lines;

    Message() = default;
    Message(TextLine line) { lines.push_back(std::move(line)); }
    Message(Code code, std::vector<std::string> args = {}) { lines.push_back({code, std::move(args)}); }
    // Free text, as it is.
    static Message free(std::string text);

    std::string text() const;
    bool empty() const { return lines.empty(); }
    // The first line's code (Other when empty).
    Code code() const { return lines.empty() ? Code::Other : lines.front().code; }
    bool has(Code code) const;
    // This text, then the lines of `more`.
    Message then(const Message& more) const;
    bool operator==(const Message&) const = default;
};

// A message as a file keeps it, so that a later run can show it in the user's language: each
// line's English template and arguments, separated by control characters no text of ours holds.
// Templates, not code numbers, name the lines, so the codes may be renumbered. Empty for a
// message of free text only.
std::string storedMessage(const Message& message);
// The message back; nullopt when a line's template is no longer the program's (the stored text
// is then shown as it is) or the text is not a stored message.
std::optional<Message> messageFromStored(std::string_view stored);

}  // namespace qm
