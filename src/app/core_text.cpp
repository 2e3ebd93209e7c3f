/*
 * Turns the core's messages into text in the user's language, by two routes that call each other.
 * A line with a code gets its template, translated where allowed, and its arguments put in. Free
 * text is split at line feeds, and a line that equals a fixed English line is sent back through
 * the first route under its code; other lines pass unchanged.
 */
#include "app/core_text.h"

#include <QHash>
#include <QStringList>

#include "app/qtext.h"
#include "common/message.h"

namespace qm::app {

namespace {

QString translateFree(const QString& text);

QString translateLine(const TextLine& line)
{
    // Free text keeps its words; only the core's fixed lines in it are translated.
    if (line.code == Code::Other)
        return translateFree(line.args.empty() ? QString() : toQt(line.args.front()));
    // translate() reads a zero-terminated string, so a translatable template must end in a zero
    // byte; the other branch passes the length.
    const std::string_view source = templateOf(line.code);
    QString out = translatable(line.code) ? QCoreApplication::translate("CoreText", source.data())
                                          : QString::fromUtf8(source.data(), static_cast<qsizetype>(source.size()));
    // All arguments in one pass, so a "%2" inside the first stays as it was.
    QList<QString> args;
    for (const std::string& a : line.args)
        args << toQt(a);
    QString filled;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        if (c == QLatin1Char('%') && i + 1 < out.size() && out.at(i + 1) >= QLatin1Char('1') &&
            out.at(i + 1) <= QLatin1Char('9')) {
            // "%1" gives 0, the first argument. With "a%2" and "b", "%1-%2" becomes "a%2-b". Given
            // only one argument, "%2" fails the test below and is copied as it stands.
            const int n = out.at(i + 1).unicode() - '1';
            if (n < args.size()) {
                filled += args.at(n);
                ++i;
                continue;
            }
        }
        filled += c;
    }
    return filled;
}

// The fixed lines (no arguments), by their English text.
const QHash<QString, Code>& fixedLines()
{
    // Built once, on first use. It holds English texts and codes, no translations, so each lookup
    // translates afresh. If two codes share a text, the later one wins.
    static const QHash<QString, Code> all = [] {
        QHash<QString, Code> out;
        for (auto i = 0; i < static_cast<int>(Code::Count_); ++i) {
            const auto code = static_cast<Code>(i);
            if (translatable(code) && argCountOf(code) == 0)
                out.insert(toQt(std::string(templateOf(code))), code);
        }
        return out;
    }();
    return all;
}

QString translateFree(const QString& text)
{
    // Empty parts are kept, so blank lines and a final line feed survive the join. A match must be
    // exact, spaces and case included.
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (const auto found = fixedLines().constFind(line); found != fixedLines().constEnd())
            line = translateLine(TextLine{found.value(), {}});
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

QString CoreText::translate(const Message& message)
{
    QStringList lines;
    for (const TextLine& line : message.lines)
        lines << translateLine(line);
    return lines.join(QLatin1Char('\n'));
}

QString CoreText::translate(const Error& error) { return translate(error.what); }

QString CoreText::translate(const QString& freeText) { return translateFree(freeText); }

QString CoreText::translate(const std::string& freeText) { return translate(toQt(freeText)); }

}  // namespace qm::app
