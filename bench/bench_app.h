#pragma once

// What the window benchmarks share: a project of many addresses, quiet dialogs and the main
// window over settings of its own.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "app/dialogs.h"
#include "app/settings_store.h"
#include "app/tfmain.h"
#include "project/project_commands.h"
#include "project/project_file.h"

namespace qm::bench {

// Answers every file dialog with `file` and every box with `answer`, silently.
class QuietDialogs : public app::Dialogs {
public:
    explicit QuietDialogs(Button answer) : answer_(answer) {}
    QString file;
    Button message(QWidget*, Icon, const QString&, Buttons) override { return answer_; }
    std::optional<QString> openFile(QWidget*, const FileRequest&) override { return file; }
    std::optional<QString> saveFile(QWidget*, const FileRequest&) override { return file; }

private:
    Button answer_;
};

// A new project file at `path` with `entries` unvisited addresses in a scrambled order.
inline void writeBigProject(const std::string& path, int entries)
{
    {
        Log log;
        SharedState state(log);
        (void)newProject(state, path);
    }
    ProjectWriter writer;
    if (!writer.open(path).ok())
        std::abort();
    writer.begin();
    std::mt19937 rng(7);
    char buf[128];
    for (int i = 0; i < entries; ++i) {
        std::snprintf(buf, sizeof buf, "http://www.example-site-%06u.com/articles/page-%07d.html",
                      static_cast<unsigned>(rng() % 1000000), i);
        writer.insertUrl(buf);
    }
    writer.commit();
    writer.close();
}

// The main window with its settings, lock and program path in `dir`, answering through `dialogs`.
inline std::unique_ptr<app::TFMain> makeWindow(const std::filesystem::path& dir, QuietDialogs& dialogs)
{
    app::installDialogs(&dialogs);
    app::TFMainOptions o;
    o.programPath = QString::fromStdString((dir / "quillmere").string());
    o.lockFolder = QString::fromStdString((dir / "run").string());
    o.store = std::make_shared<app::QtSettingsStore>(o.programPath,
                                                     QString::fromStdString((dir / "settings.conf").string()));
    o.useTray = false;
    return std::make_unique<app::TFMain>(o);
}

}  // namespace qm::bench
