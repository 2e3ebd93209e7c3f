#include <gtest/gtest.h>

#include <set>

#include "common/message.h"
#include "common/platform_loopback.h"
#include "common/result.h"
#include "harvest/feeds.h"
#include "harvest/harvest_run.h"
#include "harvest/sitemap.h"
#include "project/project_commands.h"
#include "project/project_file.h"
#include "web/http_client.h"

namespace qm {
namespace {

constexpr int kCodes = static_cast<int>(Code::Count_);

// The placeholders a template uses, as numbers 1..9.
std::set<int> placeholders(std::string_view t)
{
    std::set<int> out;
    for (std::size_t i = 0; i + 1 < t.size(); ++i)
        if (t[i] == '%' && t[i + 1] >= '1' && t[i + 1] <= '9')
            out.insert(t[i + 1] - '0');
    return out;
}

TEST(Message, EveryCodeHasOneTemplateWithItsPlaceholdersInOrder)
{
    std::set<std::string_view> seen;
    for (int i = 0; i < kCodes; ++i) {
        const auto code = static_cast<Code>(i);
        const std::string_view t = templateOf(code);
        ASSERT_FALSE(t.empty()) << "code " << i << " has no template";
        // %1..%n, none left out: an argument without its placeholder would never be shown.
        const std::set<int> used = placeholders(t);
        std::set<int> expected;
        for (std::size_t n = 1; n <= argCountOf(code); ++n)
            expected.insert(static_cast<int>(n));
        EXPECT_EQ(used, expected) << t;
        // Two codes with one text could not be told apart by a translator.
        if (translatable(code)) {
            EXPECT_TRUE(seen.insert(t).second) << t;
        }
        // A template's arguments come back where its placeholders are.
        std::vector<std::string> args;
        for (std::size_t n = 0; n < argCountOf(code); ++n)
            args.push_back("<" + std::to_string(n + 1) + ">");
        const std::string text = TextLine{code, args}.text();
        for (const std::string& a : args)
            EXPECT_NE(text.find(a), std::string::npos) << t;
        EXPECT_EQ(text.find("%1"), std::string::npos) << t;
    }
}

TEST(Message, FillingIsOnePassAndKeepsWhatHasNoArgument)
{
    struct Case {
        std::string_view text;
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {
        {"a %1 b %2", {"x", "y"}, "a x b y"},
        {"%2 before %1", {"x", "y"}, "y before x"},
        {"%1", {"100%2 %1"}, "100%2 %1"},  // an argument's own placeholders stay
        {"%1 and %2", {"x"}, "x and %2"},
        {"100%", {}, "100%"},
        {"%%1", {"x"}, "%x"},
        {"", {"x"}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fillTemplate(c.text, c.args), c.out) << c.text;
}

TEST(Message, LinesJoinAndCodesAreFoundWithoutReadingTheText)
{
    const Message m = Message(Code::LoadingFileFailed).then(Code::FileInUse);
    EXPECT_EQ(m.text(), "Error while loading file:\nThe file is in use by another program.");
    EXPECT_EQ(m.code(), Code::LoadingFileFailed);
    EXPECT_TRUE(m.has(Code::FileInUse));
    EXPECT_FALSE(m.has(Code::CorruptedData));
    // Free text that reads like a coded line is still free text.
    const Message free = Message::free("The file is in use by another program.");
    EXPECT_EQ(free.code(), Code::Other);
    EXPECT_FALSE(free.has(Code::FileInUse));
    EXPECT_EQ(Message().text(), "");
    EXPECT_EQ(Message::free("a\nb").text(), "a\nb");

    const Status s = fail(m);
    EXPECT_EQ(s.error(), m.text());
    EXPECT_EQ(s.code(), Code::LoadingFileFailed);
    EXPECT_TRUE(s.failure().has(Code::FileInUse));
    const Result<int> other = fail("something else");
    EXPECT_EQ(other.code(), Code::Other);
    EXPECT_EQ(other.error(), "something else");
    EXPECT_EQ(Result<int>(3).code(), Code::Other);
}

// The texts callers and tests compare against are the ones the codes make.
TEST(Message, NamedTextsAreTheCodesTexts)
{
    const std::pair<std::string, Message> cases[] = {
        {kLoadOpenError, loadError(Code::CouldNotOpenFile)},
        {kLoadCorruptedError, loadError(Code::CorruptedData)},
        {kLoadTriggerError, loadError(Code::FileHasTriggers)},
        {kLoadBusyError, loadError(Code::FileInUse)},
        {kSaveCreateError, saveError(Code::CouldNotCreateFile)},
        {kSaveDataError, saveError(Code::CouldNotWriteData)},
        {kSaveStructureError, saveError(Code::CouldNotCreateStructure).then(Message::free(""))},
        {kSaveErrorPrefix, Message(Code::SaveErrorColon).then(Message::free(""))},
        {kSaveRowError, Message(Code::SaveError)},
        {kSqlErrorPrefix, Message(Code::SqlErrorColon).then(Message::free(""))},
        {kFileBusy, Message(Code::ProjectInUseNothingWritten)},
        {kFileAlreadyLoaded, Message(Code::FileAlreadyLoaded)},
        {kAccountSettingsSaved, Message(Code::AccountSettingsSaved)},
        {kStageStartPage, Message(Code::GettingUrlStage)},
        {HttpClient::kCancelledMessage, Message(Code::RequestCancelled)},
        {HttpClient::kTooManyRedirectsMessage, Message(Code::TooManyRedirects)},
        {HttpClient::kMalformedHeadersMessage, Message(Code::MalformedHeaders)},
        {LoopbackListener::kStoppedMessage, Message(Code::Cancelled)},
        {kSitemapNotXml, Message(Code::SitemapNotXml)},
        {kSitemapDtdRefused, Message(Code::SitemapDtdRefused)},
        {kFeedIsHtml, Message(Code::FeedIsHtml)},
        {kFeedNotAFeed, Message(Code::FeedNotAFeed)},
        {kFeedEntitiesRefused, Message(Code::FeedEntitiesRefused)},
    };
    for (const auto& [text, said] : cases)
        EXPECT_EQ(said.text(), text);
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// A stored message comes back as it was, line by line; free text, a wording the program no
// longer has and a wrong number of arguments come back as nothing, so the stored text shows.
TEST(Message, StoredMessagesComeBackByTheirTemplates)
{
    const Message two = Message(Code::LoadingFileFailed).then(Message(Code::ProjectCannotBeOpened, {"/tmp/a b.qup"}));
    ASSERT_EQ(messageFromStored(storedMessage(two)), two);
    const Message empty(Code::WordPressXmlRpcLoginRefused, {""});
    EXPECT_EQ(messageFromStored(storedMessage(empty)), empty);
    EXPECT_EQ(storedMessage(Message::free("the server's own words")), "");
    EXPECT_EQ(messageFromStored(""), std::nullopt);
    EXPECT_EQ(messageFromStored("A wording of another version"), std::nullopt);
    EXPECT_EQ(messageFromStored(std::string(templateOf(Code::ProjectCannotBeOpened))), std::nullopt);  // no argument
    // The marks never come from an argument.
    const Message marked(Code::ProjectCannotBeOpened, {"a\x1f" "b\x1e" "c"});
    const auto back = messageFromStored(storedMessage(marked));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->lines.at(0).args, std::vector<std::string>{"abc"});
}

}  // namespace
}  // namespace qm
