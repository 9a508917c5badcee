#pragma once
// What tells a filter file's bytes from any other version of them:
// "blake2b:<hex>", BLAKE2b with a 256-bit digest. BLAKE2b, not SHA-256:
// Qt's SHA-256 takes longer than parsing a large filter, BLAKE2b less.

#include <QByteArrayView>
#include <QCryptographicHash>
#include <QString>

inline QString contentHash(QByteArrayView bytes)
{
    return QStringLiteral("blake2b:")
        + QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Blake2b_256).toHex());
}
