#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

namespace qm::app {

// Keeps a second copy of the same program file from running: a lock file named after the
// program path in the user's runtime folder. The lock goes with the process, so a crash
// leaves a stale file that the next start takes over.
class InstanceGuard {
public:
    // The program path with its separators turned to dots, lower-cased, its last 260
    // characters.
    static QString instanceName(const QString& programPath);
    // The lock file's name for an instance name; names too long for a file name are hashed.
    static QString lockFileName(const QString& instanceName);

    // folder empty: the user's runtime folder.
    InstanceGuard(const QString& programPath, const QString& folder = QString());
    ~InstanceGuard();

    // True when this copy holds the lock; false when another live copy does.
    bool acquire();
    bool held() const { return held_; }
    void release();
    QString lockPath() const { return path_; }

private:
    QString path_;
    std::unique_ptr<QLockFile> lock_;
    bool held_ = false;
};

}  // namespace qm::app
