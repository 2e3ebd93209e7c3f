#include "app/instance_guard.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocale>
#include <QStandardPaths>

namespace qm::app {

QString InstanceGuard::instanceName(const QString& programPath)
{
    QString name = programPath;
    name.replace(QLatin1Char('\\'), QLatin1Char('.'));
    name.replace(QLatin1Char('/'), QLatin1Char('.'));
    name = QLocale().toLower(name);
    if (name.size() > 260)
        name = name.right(260);
    return name;
}

QString InstanceGuard::lockFileName(const QString& instanceName)
{
    // A file name holds at most 255 bytes; a longer name is kept as its digest.
    const QString plain = instanceName + QStringLiteral(".lock");
    if (plain.toUtf8().size() <= 255)
        return plain;
    const QByteArray digest = QCryptographicHash::hash(instanceName.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("quillmere-") + QString::fromLatin1(digest) + QStringLiteral(".lock");
}

InstanceGuard::InstanceGuard(const QString& programPath, const QString& folder)
{
    QString dir = folder;
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    QDir().mkpath(dir);
    path_ = QDir(dir).filePath(lockFileName(instanceName(programPath)));
}

InstanceGuard::~InstanceGuard() { release(); }

bool InstanceGuard::acquire()
{
    if (held_)
        return true;
    lock_ = std::make_unique<QLockFile>(path_);
    // The lock lasts as long as the program, so age never makes it stale; only a holder
    // that no longer runs does (QLockFile checks the recorded process and takes such a lock
    // over).
    lock_->setStaleLockTime(0);
    held_ = lock_->tryLock(0);
    if (!held_)
        lock_.reset();
    return held_;
}

void InstanceGuard::release()
{
    if (lock_)
        lock_->unlock();
    lock_.reset();
    held_ = false;
}

}  // namespace qm::app
