/*
 * Translates the core's English messages for display by recognising them in a fixed table. A
 * message is cut at its line breaks, each line is compared first with the table's fixed lines and
 * then with regular expressions made from the lines that hold placeholders, and the results are
 * joined again. The expressions are built once, at the first translation, and kept for the life of
 * the program. The table holds English source texts, not translations, so a change of language
 * takes effect with the next call.
 */
#include "app/core_text.h"

#include <QList>
#include <QRegularExpression>
#include <QStringList>

#include "app/qtext.h"

namespace qm::app {

namespace {

// The core's fixed lines; %1 and %2 stand for the parts that vary.
const char* const kLines[] = {
    QT_TRANSLATE_NOOP("CoreText", "Error while loading file:"),
    QT_TRANSLATE_NOOP("CoreText", "Error while saving file:"),
    QT_TRANSLATE_NOOP("CoreText", "Could not open the file."),
    QT_TRANSLATE_NOOP("CoreText", "Corrupted data."),
    QT_TRANSLATE_NOOP("CoreText", "Could not create the file."),
    QT_TRANSLATE_NOOP("CoreText", "Could not create file structure."),
    QT_TRANSLATE_NOOP("CoreText", "Could not write file data."),
    QT_TRANSLATE_NOOP("CoreText", "Save error:"),
    QT_TRANSLATE_NOOP("CoreText", "Save error"),
    QT_TRANSLATE_NOOP("CoreText", "SQL error:"),
    QT_TRANSLATE_NOOP("CoreText", "The file is in use by another program."),
    QT_TRANSLATE_NOOP("CoreText", "The file holds triggers or views, which no project file has."),
    QT_TRANSLATE_NOOP("CoreText",
                      "The project file is damaged; it is shown as far as it can be read, and nothing is written to "
                      "it (%1)."),
    QT_TRANSLATE_NOOP("CoreText", "Nothing was written: the project file is damaged (%1)."),
    QT_TRANSLATE_NOOP("CoreText", "The project file is in use by another program; nothing was written."),
    QT_TRANSLATE_NOOP("CoreText", "Unrecoverable error:"),
    QT_TRANSLATE_NOOP("CoreText", "Could not access the registry."),
    QT_TRANSLATE_NOOP("CoreText", "Options will not be saved."),
    QT_TRANSLATE_NOOP("CoreText", "File already loaded."),
    QT_TRANSLATE_NOOP("CoreText", "Account Settings Saved"),
    QT_TRANSLATE_NOOP("CoreText", "Getting URL:"),
    QT_TRANSLATE_NOOP("CoreText", "Getting URL (%1/%2):"),
    QT_TRANSLATE_NOOP("CoreText", "Getting URL: %1"),
    QT_TRANSLATE_NOOP("CoreText", "Getting url: %1"),
    QT_TRANSLATE_NOOP("CoreText", "Posting to blog: %1"),
    QT_TRANSLATE_NOOP("CoreText", "Pinging blog: %1"),
    QT_TRANSLATE_NOOP("CoreText", "Executing additional delay..."),
    QT_TRANSLATE_NOOP("CoreText", "Sending Ping Request..."),
    QT_TRANSLATE_NOOP("CoreText", "The project file %1 cannot be opened."),
    QT_TRANSLATE_NOOP("CoreText", "The project file %1 cannot be opened: %2"),
    QT_TRANSLATE_NOOP("CoreText", "The file is open in another Quillmere (%1)."),
    QT_TRANSLATE_NOOP("CoreText", "The visit date cannot be written: %1"),
    QT_TRANSLATE_NOOP("CoreText", "The file is empty or cannot be read: %1"),
    QT_TRANSLATE_NOOP("CoreText", "The page is empty: %1"),
    QT_TRANSLATE_NOOP("CoreText", "The request was cancelled."),
    QT_TRANSLATE_NOOP("CoreText", "Too many redirects."),
    QT_TRANSLATE_NOOP("CoreText", "Cancelled."),
    QT_TRANSLATE_NOOP("CoreText", "Cannot open a local port: %1"),
    QT_TRANSLATE_NOOP("CoreText", "The local port is not open."),
    QT_TRANSLATE_NOOP("CoreText", "The local port failed: %1"),
    QT_TRANSLATE_NOOP("CoreText", "The Blogger account is not connected."),
    QT_TRANSLATE_NOOP("CoreText", "The Blogger connection is no longer valid; connect the Blogger account again."),
    QT_TRANSLATE_NOOP("CoreText", "The Blogger connection cannot be stored in %1."),
    QT_TRANSLATE_NOOP("CoreText", "The Blogger connection cannot be stored in %1: %2"),
    QT_TRANSLATE_NOOP("CoreText", "Blogger's sign-in server cannot be reached: %1"),
    QT_TRANSLATE_NOOP("CoreText", "Blogger's sign-in server refused: %1"),
    QT_TRANSLATE_NOOP("CoreText", "Blogger's sign-in server gave no access token."),
    QT_TRANSLATE_NOOP("CoreText",
                      "Blogger's sign-in server gave no refresh token, so the connection would not last; remove "
                      "Quillmere's access in the Google account and connect again."),
    QT_TRANSLATE_NOOP("CoreText",
                      "No Blogger client id is set: enter the client id (and secret) of your own OAuth client first."),
    QT_TRANSLATE_NOOP("CoreText", "The project has no Blogger blog id."),
    QT_TRANSLATE_NOOP("CoreText",
                      "Line %1 is longer than 1023 characters: it was cut there and the import stopped. Lines not "
                      "read: %2."),
    QT_TRANSLATE_NOOP("CoreText", "not an http or https address: %1"),
    QT_TRANSLATE_NOOP("CoreText", "the address is a web page, not a feed; try feeds discover"),
    QT_TRANSLATE_NOOP("CoreText", "the address is a web page, not a feed; it names these feeds:%1"),
    QT_TRANSLATE_NOOP("CoreText", "robots.txt does not allow fetching %1"),
    QT_TRANSLATE_NOOP("CoreText", "the feed is larger than %1 bytes and was not read"),
    QT_TRANSLATE_NOOP("CoreText", "not a feed (%1)"),
    QT_TRANSLATE_NOOP("CoreText",
                      "WordPress did not accept the user name or the application password (%1). Check both; the "
                      "login password does not work here, an application password is made in WordPress under "
                      "Users, Profile, Application Passwords."),
    QT_TRANSLATE_NOOP("CoreText",
                      "WordPress did not accept the user name or the password (%1). Check both on the account page."),
    QT_TRANSLATE_NOOP("CoreText", "WordPress answered HTTP %1, but the body is not the new post (a JSON object): %2"),
    QT_TRANSLATE_NOOP("CoreText",
                      "WordPress answered HTTP %1, but the body is not a list of posts (a JSON array): %2"),
};

// One table line, ready for matching. The source pointer refers to a string literal in kLines and
// so stays valid; it is also the key under which the translation is looked up.
struct Pattern {
    const char* source;
    QRegularExpression match;  // only for lines with variable parts
};

// Builds the list on the first call and hands out the same one afterwards. The list keeps the
// order of kLines, which matters because the first pattern that fits a line wins.
const QList<Pattern>& patterns()
{
    static const QList<Pattern> all = [] {
        QList<Pattern> out;
        for (const char* line : kLines) {
            const QString text = QString::fromUtf8(line);
            // Looking for "%1" is enough, as no line of the table has a "%2" without it.
            if (!text.contains(QLatin1String("%1"))) {
                // The empty expression marks a fixed line; translateLine tells the two kinds apart
                // by it.
                out.push_back({line, QRegularExpression()});
                continue;
            }
            // The known parts literally; each variable part the shortest that fits, so a
            // "%1: %2" line splits at the first colon-and-blank after the known text.
            static const QRegularExpression placeholder(QStringLiteral("%[12]"));
            // For example, "Getting URL (%1/%2):" splits into "Getting URL (", "/" and "):".
            // Joined again with groups in the gaps, it reads "Getting URL (2/15):" as the parts 2
            // and 15. Captures are numbered by position, so in a table line "%1" has to stand
            // before "%2"; a translation may turn them round.
            QStringList known = text.split(placeholder);
            // Parentheses, dots and question marks in the known text would otherwise act as
            // regular expression syntax.
            for (QString& part : known)
                part = QRegularExpression::escape(part);
            const QString re = known.join(QStringLiteral("(.*?)"));
            // The anchors make the pattern cover the whole line. Without the closing one, a last
            // group that takes as little as it can would always come out empty.
            out.push_back({line, QRegularExpression(QLatin1Char('^') + re + QLatin1Char('$'),
                                                    QRegularExpression::DotMatchesEverythingOption)});
        }
        return out;
    }();
    return all;
}

// Translates one line without its line break. Fixed lines are compared as Latin-1 but turned into
// patterns as UTF-8, which agree as long as the table stays plain ASCII.
QString translateLine(const QString& line)
{
    // Exact lines first: "Getting URL:" must not be read as "Getting URL: %1" with nothing in it.
    for (const Pattern& p : patterns())
        if (p.match.pattern().isEmpty() && line == QLatin1String(p.source))
            return QCoreApplication::translate("CoreText", p.source);
    for (const Pattern& p : patterns()) {
        // Fixed lines were dealt with above; their empty expression would match any line at all.
        if (p.match.pattern().isEmpty())
            continue;
        const QRegularExpressionMatch m = p.match.match(line);
        if (!m.hasMatch())
            continue;
        // The context and the source text must be the ones marked in kLines; when no translator
        // knows them, translate() gives back the English, and the parts are filled into that.
        const QString out = QCoreApplication::translate("CoreText", p.source);
        // Both parts in one pass, so a "%2" inside the first part stays as it was.
        return m.lastCapturedIndex() >= 2 ? out.arg(m.captured(1), m.captured(2)) : out.arg(m.captured(1));
    }
    return line;
}

}  // namespace

// Empty lines survive the split and the join, so the message keeps its line count. A variable part
// that itself holds a line break is cut there too: in "Cannot open a local port: a" followed by a
// line "b", the first line is translated with the part "a", and "b" is looked up on its own.
QString CoreText::translate(const QString& message)
{
    QStringList lines = message.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = translateLine(line);
    return lines.join(QLatin1Char('\n'));
}

QString CoreText::translate(const std::string& message) { return translate(toQt(message)); }

}  // namespace qm::app
