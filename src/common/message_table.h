/*
 * Ties message codes to English templates and to a flag that says whether a template is marked for
 * translation, all fixed at compile time. No entry is looked up or filled in here: code elsewhere
 * names a Code and hands over the arguments, as LoopbackListener::open does with
 * Code::LocalPortCannotOpen and the system's reason, which is the one argument for that template's
 * %1. Two agreements hold the table together: a template's placeholders match what the users of
 * its code pass, and its marking matches its flag. The compiler checks neither, so a changed
 * template means looking at the places that use its code.
 */
#pragma once

// The core's texts, one entry per code. Only common/message.cpp includes this; the window's
// library lists it among its sources so that the translation extraction reads the marked texts
// (their source texts in the translation files are exactly these templates). A text not marked
// has no translation yet and is shown in English.

#include "common/message.h"

#ifndef QT_TRANSLATE_NOOP
// Expands to the bare literal: the context argument vanishes and a marked entry holds an ordinary
// const char*. The extraction works on the source text, not on the expanded code, so it still sees
// the marking. Since plain literals are left, neighbouring pieces such as the two of
// ProjectDamagedShown join into one string and count as one source text. The #ifndef lets Qt's own
// definition stand when a Qt header came first; without it this line would define the macro a
// second time. It is not undefined at the end, so it stays in force for the rest of the including
// source.
#define QT_TRANSLATE_NOOP(context, text) text
#endif

namespace qm::texts {

// An aggregate without constructors: the rows of kTable fill it by position as code, text, flag,
// so a field added in the middle or moved shifts what the values in each row mean. Its members are
// plain values and a pointer, which lets the whole table be constexpr. The table therefore needs
// no start-up code, and its texts can be read even while other static objects are still being
// built. Copying an entry copies the pointer, not the characters.
struct Entry {
    // The key of a row; the text cannot serve as one, because Other and HttpStatus share the
    // template "%1", and GettingUrl and GettingPage differ only in the case of "url". A code with
    // two rows or with none still compiles here, so a new code needs its one row added by hand.
    // TransferTooLong and TransferTooLongSecond differ only in "seconds" and "second": the
    // template does not adapt to its number, so whoever reports the error picks the code, the
    // second one for a limit of 1.
    Code code;
    // Placeholders are numbered from %1 in the order of the arguments: with 3 and 10,
    // GettingUrlCount reads "Getting URL (3/10):". Units belong to the template, so an argument
    // must already be converted: ReadTimedOut takes milliseconds, TransferTooLong seconds,
    // ImageTooLarge KiB, FeedTooLargeMb MB but FeedTooLarge bytes. TokenEndpointNoJson and
    // WebPageNamesFeeds have no space before their last placeholder, so that argument must bring
    // its own separator, or be empty where nothing is to be added. The pointer refers to a string
    // literal, which lives as long as the program and is neither freed nor written to.
    const char* text;
    // True in exactly the rows whose text is wrapped in QT_TRANSLATE_NOOP; change the two
    // together. The flag has to be stored because the macro leaves no trace in the compiled text.
    // A row set to true without the marking would promise a translation for a text the extraction
    // never collected, and a marked row set to false would have its text translated but declared
    // untranslatable. Other and HttpStatus are false and have nothing to translate, as their
    // template is only the argument. A row that leaves the value out gets false.
    bool translatable;
};

// The rows set the array's size, so a new one needs no count changed; there is no end marker, so
// loops must go by the size. Rewording a marked text, even by a comma, makes it a new source text
// that existing translations no longer match. Some limits are written into the words, such as 1023
// in LineTooLong and the lower bound 1 in OptionImageMaxKb, and must follow the code that enforces
// them. Cancelled has the same words as LoopbackListener::kStoppedMessage; keep them equal.
// Lower-case texts without a full stop also read well inside others: "not a feed (malformed XML)".
inline constexpr Entry kTable[] = {
    {Code::Other, "%1", false},

    {Code::LoadingFileFailed, QT_TRANSLATE_NOOP("CoreText", "Error while loading file:"), true},
    {Code::SavingFileFailed, QT_TRANSLATE_NOOP("CoreText", "Error while saving file:"), true},
    {Code::CouldNotOpenFile, QT_TRANSLATE_NOOP("CoreText", "Could not open the file."), true},
    {Code::CorruptedData, QT_TRANSLATE_NOOP("CoreText", "Corrupted data."), true},
    {Code::CouldNotCreateFile, QT_TRANSLATE_NOOP("CoreText", "Could not create the file."), true},
    {Code::CouldNotCreateStructure, QT_TRANSLATE_NOOP("CoreText", "Could not create file structure."), true},
    {Code::CouldNotWriteData, QT_TRANSLATE_NOOP("CoreText", "Could not write file data."), true},
    {Code::SaveErrorColon, QT_TRANSLATE_NOOP("CoreText", "Save error:"), true},
    {Code::SaveError, QT_TRANSLATE_NOOP("CoreText", "Save error"), true},
    {Code::SqlErrorColon, QT_TRANSLATE_NOOP("CoreText", "SQL error:"), true},
    {Code::FileInUse, QT_TRANSLATE_NOOP("CoreText", "The file is in use by another program."), true},
    {Code::FileHasTriggers,
     QT_TRANSLATE_NOOP("CoreText", "The file holds triggers or views, which no project file has."), true},
    {Code::ProjectDamagedShown,
     QT_TRANSLATE_NOOP("CoreText",
                       "The project file is damaged; it is shown as far as it can be read, and nothing is written to "
                       "it (%1)."),
     true},
    {Code::ProjectDamagedNothingWritten,
     QT_TRANSLATE_NOOP("CoreText", "Nothing was written: the project file is damaged (%1)."), true},
    {Code::ProjectInUseNothingWritten,
     QT_TRANSLATE_NOOP("CoreText", "The project file is in use by another program; nothing was written."), true},
    {Code::ProjectCannotBeOpened, QT_TRANSLATE_NOOP("CoreText", "The project file %1 cannot be opened."), true},
    {Code::ProjectCannotBeOpenedWhy, QT_TRANSLATE_NOOP("CoreText", "The project file %1 cannot be opened: %2"),
     true},
    {Code::OpenInAnotherQuillmere, QT_TRANSLATE_NOOP("CoreText", "The file is open in another Quillmere (%1)."),
     true},
    {Code::VisitDateNotWritten, QT_TRANSLATE_NOOP("CoreText", "The visit date cannot be written: %1"), true},
    {Code::ProjectFileUnreadable, "The project file cannot be read: %1", false},
    {Code::ProjectTableNotTable, "The project file's %1 is not a table; posting stops until it is repaired.", false},
    {Code::ProjectTableLacksColumn,
     "The project file's %1 table lacks its column %2; posting stops until it is repaired.", false},
    {Code::ProjectNoLongerLoaded, "The project is no longer loaded.", false},
    {Code::JournalNotWritten, "The delivery journal cannot be written: %1", false},
    {Code::JournalUnreadable, "The delivery journal cannot be read: %1", false},
    {Code::LedgerNotWritten, "The posting ledger cannot be written: %1", false},

    {Code::Unrecoverable, QT_TRANSLATE_NOOP("CoreText", "Unrecoverable error:"), true},
    {Code::RegistryUnreachable, QT_TRANSLATE_NOOP("CoreText", "Could not access the registry."), true},
    {Code::OptionsNotSaved, QT_TRANSLATE_NOOP("CoreText", "Options will not be saved."), true},

    {Code::FileAlreadyLoaded, QT_TRANSLATE_NOOP("CoreText", "File already loaded."), true},
    {Code::AccountSettingsSaved, QT_TRANSLATE_NOOP("CoreText", "Account Settings Saved"), true},

    {Code::GettingUrlStage, QT_TRANSLATE_NOOP("CoreText", "Getting URL:"), true},
    {Code::GettingUrlCount, QT_TRANSLATE_NOOP("CoreText", "Getting URL (%1/%2):"), true},
    {Code::GettingUrl, QT_TRANSLATE_NOOP("CoreText", "Getting URL: %1"), true},
    {Code::GettingPage, QT_TRANSLATE_NOOP("CoreText", "Getting url: %1"), true},
    {Code::PostingToBlog, QT_TRANSLATE_NOOP("CoreText", "Posting to blog: %1"), true},
    {Code::PingingBlog, QT_TRANSLATE_NOOP("CoreText", "Pinging blog: %1"), true},
    {Code::ExtraDelay, QT_TRANSLATE_NOOP("CoreText", "Executing additional delay..."), true},
    {Code::SendingPing, QT_TRANSLATE_NOOP("CoreText", "Sending Ping Request..."), true},

    {Code::FileEmptyOrUnreadable, QT_TRANSLATE_NOOP("CoreText", "The file is empty or cannot be read: %1"), true},
    {Code::PageEmpty, QT_TRANSLATE_NOOP("CoreText", "The page is empty: %1"), true},

    {Code::RequestCancelled, QT_TRANSLATE_NOOP("CoreText", "The request was cancelled."), true},
    {Code::TooManyRedirects, QT_TRANSLATE_NOOP("CoreText", "Too many redirects."), true},
    {Code::HttpStatus, "%1", false},
    {Code::ReadTimedOut, "Read timed out: no data for %1 ms.", false},
    {Code::TransferTooLong, "The transfer took too long: it did not finish within %1 seconds.", false},
    {Code::TransferTooLongSecond, "The transfer took too long: it did not finish within %1 second.", false},
    {Code::PageTooLarge, "The page is larger than %1 bytes, the most a page may be.", false},
    {Code::HeadersTooLarge, "The server's response headers are too large.", false},
    {Code::MalformedHeaders, "The server's response headers are malformed.", false},
    {Code::NoStatusLine, "The server sent no status line.", false},

    {Code::CannotReadFile, "Cannot read file %1: %2", false},
    {Code::SodiumNotInitialised, "libsodium could not be initialised", false},
    {Code::Cancelled, QT_TRANSLATE_NOOP("CoreText", "Cancelled."), true},
    {Code::LocalPortCannotOpen, QT_TRANSLATE_NOOP("CoreText", "Cannot open a local port: %1"), true},
    {Code::LocalPortNotOpen, QT_TRANSLATE_NOOP("CoreText", "The local port is not open."), true},
    {Code::LocalPortFailed, QT_TRANSLATE_NOOP("CoreText", "The local port failed: %1"), true},

    {Code::BloggerNotConnected, QT_TRANSLATE_NOOP("CoreText", "The Blogger account is not connected."), true},
    {Code::BloggerConnectionInvalid,
     QT_TRANSLATE_NOOP("CoreText", "The Blogger connection is no longer valid; connect the Blogger account again."),
     true},
    {Code::BloggerCannotStore, QT_TRANSLATE_NOOP("CoreText", "The Blogger connection cannot be stored in %1."), true},
    {Code::BloggerCannotStoreWhy, QT_TRANSLATE_NOOP("CoreText", "The Blogger connection cannot be stored in %1: %2"),
     true},
    {Code::BloggerSignInUnreachable, QT_TRANSLATE_NOOP("CoreText", "Blogger's sign-in server cannot be reached: %1"),
     true},
    {Code::BloggerSignInRefused, QT_TRANSLATE_NOOP("CoreText", "Blogger's sign-in server refused: %1"), true},
    {Code::BloggerNoAccessToken, QT_TRANSLATE_NOOP("CoreText", "Blogger's sign-in server gave no access token."),
     true},
    {Code::BloggerNoRefreshToken,
     QT_TRANSLATE_NOOP("CoreText",
                       "Blogger's sign-in server gave no refresh token, so the connection would not last; remove "
                       "Quillmere's access in the Google account and connect again."),
     true},
    {Code::BloggerNoClientId,
     QT_TRANSLATE_NOOP("CoreText",
                       "No Blogger client id is set: enter the client id (and secret) of your own OAuth client first."),
     true},
    {Code::BloggerNoBlogId, QT_TRANSLATE_NOOP("CoreText", "The project has no Blogger blog id."), true},

    {Code::LineTooLong,
     QT_TRANSLATE_NOOP("CoreText",
                       "Line %1 is longer than 1023 characters: it was cut there and the import stopped. Lines not "
                       "read: %2."),
     true},

    {Code::XmlTooLarge, "the document is too large", false},
    {Code::XmlUnreadable, "the document cannot be read", false},
    {Code::XmlMalformed, "malformed XML", false},
    {Code::XmlTooDeep, "the XML is nested more than %1 levels deep", false},

    {Code::SitemapNotXml, "not a sitemap", false},
    {Code::SitemapDtdRefused, "a sitemap may not declare a DTD", false},
    {Code::GzipNoStart, "zlib could not start", false},
    {Code::GzipBroken, "the gzip data is broken", false},
    {Code::GzipTooLarge, "the gzip data inflates to more than %1 bytes", false},
    {Code::GzipCutShort, "the gzip data is cut short", false},

    {Code::FeedIsHtml, "a web page, not a feed", false},
    {Code::FeedNotAFeed, "neither RSS, Atom nor JSON Feed", false},
    {Code::FeedEntitiesRefused, "a feed may not declare entities", false},
    {Code::FeedTooLargeMb, "the feed is larger than %1 MB", false},
    {Code::FeedInflateFailed, "the feed is larger than %1 bytes once inflated, or its gzip data is broken: %2", false},
    {Code::RedirectNotHttp, "a redirect to an address that is not http or https: %1", false},
    {Code::JsonTooDeep, "the JSON is nested too deeply", false},
    {Code::JsonMalformed, "malformed JSON: %1", false},
    {Code::OpmlTooLarge, "the OPML file is larger than %1 MB", false},
    {Code::OpmlUnreadable, "not a readable OPML file: %1", false},
    {Code::NotOpml, "not an OPML file", false},
    {Code::OpmlTooManyOutlines, "the OPML file has more than %1 outlines", false},
    {Code::NotHttpAddress, QT_TRANSLATE_NOOP("CoreText", "not an http or https address: %1"), true},
    {Code::WebPageNotFeed, QT_TRANSLATE_NOOP("CoreText", "the address is a web page, not a feed; try feeds discover"),
     true},
    {Code::WebPageNamesFeeds,
     QT_TRANSLATE_NOOP("CoreText", "the address is a web page, not a feed; it names these feeds:%1"), true},
    {Code::RobotsDisallowFeed, QT_TRANSLATE_NOOP("CoreText", "robots.txt does not allow fetching %1"), true},
    {Code::FeedTooLarge, QT_TRANSLATE_NOOP("CoreText", "the feed is larger than %1 bytes and was not read"), true},
    {Code::NotAFeed, QT_TRANSLATE_NOOP("CoreText", "not a feed (%1)"), true},

    {Code::GhostKeyNoColon, "The Ghost Admin API key must be its id and secret joined by a colon (id:secret).",
     false},
    {Code::GhostKeyNotHex, "The secret of the Ghost Admin API key (after the colon) must be hexadecimal.", false},
    {Code::MicropubSiteAnswered, "The site %1 answered %2.", false},
    {Code::MicropubNoEndpoint,
     "The site %1 names no Micropub endpoint (no <link rel=\"micropub\"> in its page and no such Link header).", false},
    {Code::MicropubNoSite, "The Micropub account has no site address (url) to sign in to.", false},
    // %3: the answer's content type in brackets, or nothing
    {Code::TokenEndpointNoJson,
     "The token endpoint %1 answered %2 with no JSON%3; it is no IndieAuth token endpoint, so check the site's "
     "token_endpoint link.",
     false},
    {Code::TokenEndpointRefused, "The token endpoint refused: %1", false},
    {Code::TokenEndpointNoToken, "The token endpoint gave no access token.", false},
    {Code::TokenEndpointUnreachable, "The token endpoint cannot be reached: %1", false},
    {Code::TokenForAnotherSite, "The token endpoint signed in %1, not the site %2; nothing was stored.", false},
    {Code::IndieAuthMetadataNotJson, "The site's IndieAuth metadata %1 is no JSON object.", false},
    {Code::IndieAuthNoEndpoints, "The site %1 names no IndieAuth authorization and token endpoints to sign in with.",
     false},
    {Code::NoAccountField, "%1 has no account field %2.", false},

    {Code::OptionStatusValue, "The option \"status\" takes publish, draft or pending, not \"%1\".", false},
    {Code::OptionTooManyTags, "The option \"tags\" takes at most %1 tags, not %2.", false},
    {Code::OptionUnknown, "There is no option \"%1\" (options: %2).", false},
    {Code::OptionOnOff, "The option \"%1\" takes on or off, not \"%2\".", false},
    {Code::OptionTemplate, "The option \"%1\": %2", false},
    {Code::OptionChoice, "The option \"%1\" takes %2, not \"%3\".", false},
    {Code::OptionImageMaxKb, "The option \"image_max_kb\" takes a whole number from 1 to %1, not \"%2\".", false},
    {Code::OptionTextLimit,
     "The option \"text_limit\" takes a number of characters from 0 (no limit) to %1, not \"%2\".", false},

    {Code::ImageNotHttp, "The image's address is no http or https address.", false},
    {Code::ImageTooLarge, "The image is larger than %1 KiB (image_max_kb).", false},
    {Code::ImageUnknownType, "The address gives no PNG, JPEG, GIF or WebP image.", false},

    {Code::WordPressRestLoginRefused,
     QT_TRANSLATE_NOOP("CoreText",
                       "WordPress did not accept the user name or the application password (%1). Check both; the "
                       "login password does not work here, an application password is made in WordPress under "
                       "Users, Profile, Application Passwords."),
     true},
    {Code::WordPressXmlRpcLoginRefused,
     QT_TRANSLATE_NOOP("CoreText",
                       "WordPress did not accept the user name or the password (%1). Check both on the account page."),
     true},
    {Code::WordPressNotNewPost,
     QT_TRANSLATE_NOOP("CoreText", "WordPress answered HTTP %1, but the body is not the new post (a JSON object): %2"),
     true},
    {Code::WordPressNotPostList,
     QT_TRANSLATE_NOOP("CoreText",
                       "WordPress answered HTTP %1, but the body is not a list of posts (a JSON array): %2"),
     true},
};

}  // namespace qm::texts
