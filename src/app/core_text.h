#pragma once

#include <QCoreApplication>
#include <QString>
#include <string>

namespace qm::app {

// The core speaks English (its texts are also the command line's output and the log's lines);
// the windows show its messages in the user's language. Each line of a message is looked up
// on its own, so a message built from several known lines is translated line by line; a
// line with a variable part (a file name, the engine's own words) keeps that part as it is,
// and a line the table does not know is shown unchanged.
class CoreText {
    Q_DECLARE_TR_FUNCTIONS(CoreText)
public:
    static QString translate(const std::string& message);
    static QString translate(const QString& message);
};

}  // namespace qm::app
