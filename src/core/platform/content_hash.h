#pragma once
// What tells a filter file's bytes from any other version of them:
// "blake2b:<hex>", BLAKE2b with a 256-bit digest. BLAKE2b, not SHA-256:
// Qt's SHA-256 takes longer than parsing a large filter, BLAKE2b less.

#include "core/platform/on_thread.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCryptographicHash>
#include <QString>

#include <future>
#include <utility>

inline QString contentHash(QByteArrayView bytes)
{
    return QStringLiteral("blake2b:")
           + QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Blake2b_256).toHex());
}

// contentHash() of a file's bytes as it is carried with the loaded file.
// For a large file it is worked out on a thread of its own while the load
// goes on: it takes longer than parsing the file, and only a setup that is
// saved or a batch that is written needs it. It reads as the text it stands
// for; the first read of a hash still being worked out waits for it.
class ContentHash {
public:
    // No bytes: the empty text.
    ContentHash() = default;
    // A hash already known, such as the one a setup file names.
    ContentHash(QString known)
    {
        std::promise<QString> promise;
        promise.set_value(std::move(known));
        mHash = promise.get_future().share();
    }
    // contentHash(bytes), worked out beside the caller (or at its first
    // read, when no thread can be had). The work holds a copy of `bytes`
    // (shared, not copied) until it is done.
    static ContentHash beside(QByteArray bytes)
    {
        ContentHash hash;
        hash.mHash = onThread([bytes] { return contentHash(bytes); }).share();
        return hash;
    }

    const QString& text() const
    {
        static const QString none;
        return mHash.valid() ? mHash.get() : none;
    }
    operator const QString&() const { return text(); }
    bool isEmpty() const { return text().isEmpty(); }

private:
    std::shared_future<QString> mHash;
};
