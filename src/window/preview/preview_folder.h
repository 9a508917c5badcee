#pragma once
// One window's folder for its previews, under the cache's preview folder:
// "window-XXXXXX" with a lock file "window-XXXXXX.lock" beside it that the
// window holds while it lives, so two kvbatch windows previewing at once
// never write over each other's run file or image. The folder goes when
// the window does; one left by a window that was killed goes when the next
// one is made, once its lock shows that its owner is gone. A folder
// without such a lock, or a lock still held, is never touched.

#include <QLockFile>
#include <QString>
#include <QTemporaryDir>
#include <memory>

class PreviewFolder {
public:
    // Makes a folder in `root`, clearing what windows that are gone left
    // there first; path() is empty when it could not be made.
    explicit PreviewFolder(const QString& root);
    ~PreviewFolder();
    PreviewFolder(const PreviewFolder&) = delete;
    PreviewFolder& operator=(const PreviewFolder&) = delete;

    QString path() const;

    // The folders in `root` whose windows are gone, removed with their locks.
    static void removeStale(const QString& root);

private:
    std::unique_ptr<QTemporaryDir> mDir;
    std::unique_ptr<QLockFile> mLock;
};
