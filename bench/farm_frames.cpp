/*
 * Builds a batch from the ripple example, runs the command-line tool on given arguments under a
 * timer, and reduces a folder of rendered JPGs to one digest, so that two runs can be compared for
 * both speed and output.
 */
#include "farm_frames.h"

#include "core/filter/filter_loader.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

BatchSetup rippleSetup(int frames, int size)
{
    const QString filter = QStringLiteral(KVBATCH_SOURCE_DIR "/examples/ripple.kvxml");
    LoadedFilter loaded = loadFilter(filter);
    BatchSetup setup;
    setup.filterPath = filter;
    setup.filter = loaded.document;
    setup.filterHash = loaded.hash;
    // Without controls the list is empty and the loop below changes nothing; records other than
    // amplitude stay as loaded.
    setup.records = loaded.controls.value_or(std::vector<ControlRecord>{});
    for (ControlRecord& record : setup.records) {
        if (record.controlId == QLatin1String("amplitude")) {
            record.active = 1;
            record.popState = Random;
        }
    }
    setup.frameCount = frames;
    setup.suffixStyle = 1;
    setup.width = QString::number(size);
    setup.height = QString::number(size);
    setup.toolPath = QStringLiteral(KVBATCH_DEMO_RENDER);
    return setup;
}

// The run's time in milliseconds, or -1 (and what it said) when it did not exit 0.
qint64 timedCli(const QStringList& arguments)
{
    // Removed with its contents on return, so the failure branch has to copy the log's tail to
    // stderr first.
    QTemporaryDir logs;
    const QString said = logs.filePath(QStringLiteral("stderr"));
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    // A file, not a pipe: the progress lines of a long run must not fill it.
    process.setStandardErrorFile(said);
    QElapsedTimer timer;
    timer.start();
    process.start(QStringLiteral(KVBATCH_CLI), arguments);
    // The -1 waits without a time limit; exitStatus is tested before exitCode because the code
    // means nothing after a crash.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        QFile file(said);
        if (file.open(QIODevice::ReadOnly))
            QTextStream(stderr) << file.readAll().right(2000) << '\n';
        return -1;
    }
    return timer.elapsed();
}

QByteArray imagesHash(const QString& folder)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Sorting by name fixes the order in which bytes enter the digest; the names themselves are
    // not hashed.
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name)) {
        QFile file(QDir(folder).filePath(name));
        if (file.open(QIODevice::ReadOnly))
            hash.addData(file.readAll());
    }
    return hash.result();
}
