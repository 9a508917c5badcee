// kvbatch-floor-writer FOLDER SIZE…
//
// The floor of `kvbatch-bench cli`: a process that starts as kvbatch-cli
// does (Qt Core, the core library) and writes files of the given sizes into
// FOLDER with the same atomic write, doing nothing else.

#include "core/platform/atomic_file.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2)
        return 2;
    std::vector<qsizetype> sizes;
    for (qsizetype i = 1; i < args.size(); ++i)
        sizes.push_back(args[i].toLongLong());
    const QByteArray bulk(*std::max_element(sizes.begin(), sizes.end()), 'x');
    for (size_t i = 0; i < sizes.size(); ++i) {
        const QString path = QStringLiteral("%1/floor-%2").arg(args[0]).arg(i);
        if (!writeFileAtomically(path, QByteArray::fromRawData(bulk.constData(), sizes[i])))
            return 1;
    }
    return 0;
}
