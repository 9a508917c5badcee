#include "window/preview/preview_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QString kLockSuffix = QStringLiteral(".lock");

// What QTemporaryDir makes of "window-XXXXXX": six letters or digits.
bool isWindowFolderName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^window-[A-Za-z0-9]{6}$"));
    return pattern.match(name).hasMatch();
}

std::unique_ptr<QLockFile> lockFor(const QString& folder)
{
    auto lock = std::make_unique<QLockFile>(folder + kLockSuffix);
    // A window previews for as long as it is open: only an owner that is
    // gone makes its lock stale, never the lock's age.
    lock->setStaleLockTime(0);
    return lock;
}

}  // namespace

PreviewFolder::PreviewFolder(const QString& root)
{
    if (root.isEmpty() || !QDir().mkpath(root))
        return;
    removeStale(root);
    auto dir = std::make_unique<QTemporaryDir>(QDir(root).filePath(QStringLiteral("window-XXXXXX")));
    if (!dir->isValid())
        return;
    auto lock = lockFor(dir->path());
    if (!lock->tryLock(0))
        return;
    mDir = std::move(dir);
    mLock = std::move(lock);
}

PreviewFolder::~PreviewFolder()
{
    // The folder first, then the lock: while the lock stands no other
    // window takes the folder for a stale one.
    mDir.reset();
    mLock.reset();
}

QString PreviewFolder::path() const
{
    return mDir ? mDir->path() : QString();
}

void PreviewFolder::removeStale(const QString& root)
{
    const QDir dir(root);
    for (const QString& name : dir.entryList({QStringLiteral("window-*") + kLockSuffix}, QDir::Files | QDir::Hidden)) {
        const QString folderName = name.chopped(kLockSuffix.size());
        if (!isWindowFolderName(folderName))
            continue;
        const QString folder = dir.filePath(folderName);
        const std::unique_ptr<QLockFile> lock = lockFor(folder);
        // Taken only when the owner is gone; then this window owns the
        // folder until it is removed.
        if (!lock->tryLock(0))
            continue;
        const QFileInfo info(folder);
        if (info.isDir() && !info.isSymLink())
            QDir(folder).removeRecursively();
    }
}
