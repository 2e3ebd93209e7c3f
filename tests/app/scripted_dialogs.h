#pragma once

#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "app/dialogs.h"

namespace qm::test {

// Answers boxes and file dialogs from a script and records everything shown. Installed for
// its lifetime. A question with no scripted answer is answered No and noted as unscripted.
class ScriptedDialogs : public app::Dialogs {
public:
    struct Shown {
        Icon icon;
        QString text;
        Buttons buttons;
    };

    ScriptedDialogs() { app::installDialogs(this); }
    ~ScriptedDialogs() override { app::installDialogs(nullptr); }

    std::deque<Button> answers;
    std::deque<QString> files;  // a null QString: the user cancels
    std::vector<Shown> shown;
    std::vector<FileRequest> fileRequests;
    int unscripted = 0;
    // Runs as each box is shown, before it is answered: what the window shows behind it.
    std::function<void(const Shown&)> onMessage;

    Button message(QWidget*, Icon icon, const QString& text, Buttons buttons) override
    {
        shown.push_back({icon, text, buttons});
        if (onMessage)
            onMessage(shown.back());
        if (buttons == Buttons(Ok))
            return Ok;
        if (answers.empty()) {
            ++unscripted;
            return No;
        }
        const Button answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::optional<QString> openFile(QWidget*, const FileRequest& request) override { return nextFile(request); }
    std::optional<QString> saveFile(QWidget*, const FileRequest& request) override { return nextFile(request); }

    QStringList texts() const
    {
        QStringList out;
        for (const Shown& s : shown)
            out << s.text;
        return out;
    }
    void clear()
    {
        shown.clear();
        fileRequests.clear();
    }

private:
    std::optional<QString> nextFile(const FileRequest& request)
    {
        fileRequests.push_back(request);
        if (files.empty())
            return std::nullopt;
        const QString f = files.front();
        files.pop_front();
        if (f.isNull())
            return std::nullopt;
        return f;
    }
};

}  // namespace qm::test
