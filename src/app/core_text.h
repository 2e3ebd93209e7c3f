#pragma once

#include <QCoreApplication>
#include <QString>
#include <string>

#include "common/result.h"

namespace qm::app {

// The core speaks English (its texts are also the command line's output and the log's lines);
// the windows show its messages in the user's language. A message is translated line by line
// by each line's code: the code's template is the source text, its arguments (a file name, the
// engine's own words) are filled in as they are. Free text is shown as it is, except that a
// line that is one of the core's fixed lines (stored before it had a code) is translated too.
class CoreText {
    Q_DECLARE_TR_FUNCTIONS(CoreText)
public:
    static QString translate(const Message& message);
    static QString translate(const Error& error);
    static QString translate(const std::string& freeText);
    static QString translate(const QString& freeText);
};

}  // namespace qm::app
