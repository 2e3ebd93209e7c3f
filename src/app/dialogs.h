#pragma once

#include <QFlags>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace qm::app {

// Every modal box and file dialog of the program goes through this interface, so tests can
// answer them without a screen and see what the user would have been shown.
class Dialogs {
public:
    enum class Icon { None, Information, Warning, Error, Question };
    enum Button { Ok = 0x1, Yes = 0x2, No = 0x4, Cancel = 0x8 };
    Q_DECLARE_FLAGS(Buttons, Button)

    // One file dialog: filters in Qt's form ("QUM Project (*.qup)", one per entry).
    struct FileRequest {
        QString title;
        QStringList filters;
        QString defaultSuffix;         // added when the chosen name has none
        bool confirmOverwrite = true;  // save dialogs only
        bool readOnly = false;         // open dialogs: the file is only read
    };

    virtual ~Dialogs() = default;

    // Shows a box with the text and buttons; returns the button pressed (the box's
    // escape answer when it is closed otherwise).
    virtual Button message(QWidget* parent, Icon icon, const QString& text, Buttons buttons) = 0;
    // The chosen existing file, or nothing when cancelled.
    virtual std::optional<QString> openFile(QWidget* parent, const FileRequest& request) = 0;
    // The chosen file name to write, or nothing when cancelled.
    virtual std::optional<QString> saveFile(QWidget* parent, const FileRequest& request) = 0;

    // Shorthands.
    void ok(QWidget* parent, Icon icon, const QString& text) { message(parent, icon, text, Ok); }
    bool yes(QWidget* parent, const QString& text)
    {
        return message(parent, Icon::Question, text, Buttons(Yes) | No) == Yes;
    }
};

Q_DECLARE_OPERATORS_FOR_FLAGS(Dialogs::Buttons)

// The real boxes and file dialogs of Qt.
class QtDialogs : public Dialogs {
public:
    Button message(QWidget* parent, Icon icon, const QString& text, Buttons buttons) override;
    std::optional<QString> openFile(QWidget* parent, const FileRequest& request) override;
    std::optional<QString> saveFile(QWidget* parent, const FileRequest& request) override;
};

// The program's current dialogs: QtDialogs unless a test installed its own.
Dialogs& dialogs();
// Installs `d` (not owned); nullptr goes back to QtDialogs.
void installDialogs(Dialogs* d);

}  // namespace qm::app
