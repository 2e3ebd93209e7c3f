/*
 * Checks Log through a MemoryLogSink, which keeps what reaches it so that a test can compare
 * lines, messages and status texts afterwards. Test and Log share the sink, so the test reads it
 * while the Log still exists. The cases cover line order, writes from several threads, escaping of
 * control bytes, and a Log that has no sink.
 */
#include <gtest/gtest.h>

#include <thread>

#include "common/log.h"
#include "common/text.h"

namespace qm {
namespace {

TEST(Log, TakesTheTimeAtTheCallAndKeepsOrderPerThread)
{
    auto sink = std::make_shared<MemoryLogSink>();
    Log log(sink);
    int tick = 0;
    log.setTimeSource([&] { return "t" + std::to_string(tick++); });

    log.addLogLine(" first");
    log.addError(" Error while posting (http://a/)", "HTTP/1.1 404 Not Found");
    const auto lines = sink->lines();
    // One line from addLogLine and two from addError, the message and its description, make three.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].time, "t0");
    EXPECT_EQ(lines[1].message, " Error while posting (http://a/)");
    EXPECT_EQ(lines[2].message, " Error Description: HTTP/1.1 404 Not Found");
}

TEST(Log, LinesFromManyThreadsArriveWholeAndInOrderPerThread)
{
    auto sink = std::make_shared<MemoryLogSink>();
    Log log(sink);
    constexpr int kThreads = 4, kLines = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&log, t] {
            for (int i = 0; i < kLines; ++i)
                log.addLogLine(" " + std::to_string(t) + ":" + std::to_string(i));
        });
    for (auto& th : threads)
        th.join();
    std::vector<int> next(kThreads, 0);
    for (const auto& m : sink->messages()) {
        // For " 2:17" this stoi stops at the colon and gives 2; the text after the colon gives 17.
        const int t = std::stoi(m.substr(1));
        const int i = std::stoi(m.substr(m.find(':') + 1));
        // next[t] is the number due from thread t, so a lost, doubled or swapped line fails here;
        // lines missing at a thread's end show only in the last loop.
        ASSERT_EQ(i, next[t]++);
    }
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(next[t], kLines);
}

// A line break in an address cannot forge a second log line, nor an escape sequence reach the
// terminal.
TEST(Log, EveryLineStaysOneLine)
{
    auto sink = std::make_shared<MemoryLogSink>();
    Log log(sink);
    log.addError(" Error while posting (http://a/\n12:00:00 Posted message to blog)", "bad\r\nline");
    // The length 36 is given because a plain literal would end at the embedded NUL; é counts as
    // two bytes.
    log.addLogLine(std::string(" nul \0 esc \x1b]0;title\x07 del \x7f tab \t é", 36));
    log.setStatusText("Fetching http://a/\x1b[2J");
    EXPECT_EQ(sink->messages(), (std::vector<std::string>{
                                    " Error while posting (http://a/\\x0a12:00:00 Posted message to blog)",
                                    " Error Description: bad\\x0d\\x0aline",
                                    " nul \\x00 esc \\x1b]0;title\\x07 del \\x7f tab \\x09 é",
                                }));
    EXPECT_EQ(sink->statusTexts(), std::vector<std::string>{"Fetching http://a/\\x1b[2J"});
    EXPECT_EQ(escapeControls("plain C:\\dir\\page.htm"), "plain C:\\dir\\page.htm");
    // The C1 controls in UTF-8 are controls too; other characters beyond ASCII are kept.
    EXPECT_EQ(escapeControls("csi \xc2\x9b"
                             "2J nbsp \xc2\xa0 euro \xe2\x82\xac end \xc2"),
              "csi \\xc2\\x9b2J nbsp \xc2\xa0 euro \xe2\x82\xac end \xc2");
    // Here the line feed stays as a separator, while the carriage return is still escaped.
    EXPECT_EQ(escapeControlsInLines("one\x1b[2J\ntwo\r"), "one\\x1b[2J\ntwo\\x0d");
}

TEST(Log, WithoutSinkNothingHappens)
{
    Log log;
    log.addLogLine(" nobody listens");
    log.setStatusText("x");
}

}  // namespace
}  // namespace qm
