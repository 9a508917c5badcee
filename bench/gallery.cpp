// kvbatch-bench gallery [--frames N] [--size S | --sizes S,S,…] [--formats jpg,png]
//
// N frames of S×S images (10 000 of 256×256 JPEG by default; 2000 of each
// size with --sizes) in a manifest, opened in the real gallery on the
// offscreen platform: the time from open until every thumbnail is decoded,
// against the floor of the same QImageReader decodes at the same size on
// all cores with no model or view; the time until the first screen of
// thumbnails shows, against the floor's time for that many decodes; and,
// once the thumbnails of the first open are in the disk cache, a second
// open by a new gallery, against the same cold floor. The disk cache starts
// empty. Peak memory is the process's high-water mark during the first open.
//
// A JPEG decoder scales by 1/2, 1/4 and 1/8 as it decodes; a PNG has no
// such shortcut. Each line is named after its size when --sizes is given,
// and "-png" for PNG: "gallery-1024-png: …".

#include "bench.h"
#include "core/platform/resident_memory.h"
#include "silent_desktop.h"

#include "core/batch/manifest.h"
#include "window/gallery/gallery_window.h"
#include "window/gallery/results_filter_model.h"
#include "window/gallery/results_model.h"
#include "window/gallery/thumbnail_loader.h"

#include <QApplication>
#include <QAtomicInt>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QListView>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

struct Images {
    QString folder;
    QString suffix;  // "jpg" or "png"
    int frames = 0;

    QString name(int frame) const { return QStringLiteral("img-%1.%2").arg(frame + 1).arg(suffix); }
    QString path(int frame) const { return QDir(folder).filePath(name(frame)); }
};

// Every picture a little different, so no decoder shortcut applies.
bool writeImages(const Images& images, int size)
{
    QAtomicInt failed = 0;
    QThreadPool pool;
    const QByteArray format = images.suffix == QLatin1String("png") ? "PNG" : "JPEG";
    for (int frame = 0; frame < images.frames; ++frame) {
        pool.start([&, frame] {
            QImage image(size, size, QImage::Format_RGB32);
            for (int y = 0; y < size; ++y) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = 0; x < size; ++x)
                    line[x] = qRgb((x * 7 + frame) & 255, (y * 5 + frame * 3) & 255, ((x ^ y) + frame) & 255);
            }
            if (!image.save(images.path(frame), format.constData(), 90))
                failed.storeRelaxed(1);
        });
    }
    pool.waitForDone();
    QByteArray manifest = csvRow({"frame", "image", "run_file", "Angle"});
    for (int frame = 0; frame < images.frames; ++frame)
        manifest += manifestRow(frame, images.name(frame), QStringLiteral("bth-run-%1.kvxml").arg(frame),
                                {QString::number((frame * 37) % 360)});
    QFile file(QDir(images.folder).filePath(kManifestFileName));
    return failed.loadRelaxed() == 0 && file.open(QIODevice::WriteOnly) && file.write(manifest) == manifest.size();
}

// The floor: the decodes alone, on every core.
double floorMs(const Images& images, int count)
{
    QElapsedTimer timer;
    timer.start();
    QThreadPool pool;
    QAtomicInt sink = 0;
    for (int frame = 0; frame < count; ++frame) {
        pool.start([&, frame] {
            QImageReader reader(images.path(frame));
            const QSize size = reader.size();
            reader.setScaledSize(size.width() <= ThumbnailLoader::kThumbnailSize
                                         && size.height() <= ThumbnailLoader::kThumbnailSize
                                     ? size
                                     : size.scaled(ThumbnailLoader::kThumbnailSize, ThumbnailLoader::kThumbnailSize,
                                                   Qt::KeepAspectRatio));
            sink.fetchAndAddRelaxed(reader.read().width());
        });
    }
    pool.waitForDone();
    return timer.nsecsElapsed() / 1e6;
}

// The rows the grid shows in its viewport; all of them decoded.
bool firstScreenShown(GalleryWindow& gallery, int* shownCount)
{
    QListView* grid = gallery.findChild<QListView*>(QStringLiteral("mGrid"));
    const QRect view = grid->viewport()->rect();
    int count = 0;
    for (int i = 0; i < gallery.shown().rowCount(); ++i) {
        const QModelIndex index = gallery.shown().index(i, 0);
        if (!grid->visualRect(index).intersects(view))
            break;
        ++count;
        if (ThumbnailState(index.data(ResultsModel::StateRole).toInt()) == ThumbnailState::Loading)
            return false;
    }
    *shownCount = count;
    return count > 0;
}

struct Open {
    double allMs = -1;
    double firstScreenMs = -1;
    int firstScreenCount = 0;
    int decodes = 0;
    double peakMb = -1;
    double cacheWrittenMs = -1;
};

// Opens the batch in a gallery and follows it until every thumbnail is in.
std::optional<Open> openAll(GalleryWindow& gallery, const QString& folder, int frames)
{
    Open open;
    QElapsedTimer timer;
    timer.start();
    if (gallery.openResults(folder)) {
        QTextStream(stderr) << "kvbatch-bench gallery: the manifest did not open\n";
        return std::nullopt;
    }
    ThumbnailLoader& loader = gallery.results().loader();
    // Looked at as each thumbnail arrives, and after each pass of the event
    // loop (the view laid out or scrolled): the time is when it became
    // true, not when a pass of up to a few milliseconds ended.
    const auto lookAtFirstScreen = [&] {
        if (open.firstScreenMs < 0 && firstScreenShown(gallery, &open.firstScreenCount))
            open.firstScreenMs = timer.nsecsElapsed() / 1e6;
    };
    QObject::connect(&loader, &ThumbnailLoader::thumbnailReady, &gallery, lookAtFirstScreen);
    // The loop waits for events, as the gallery's own does: one that only
    // looked for them again and again would take a core from the decodes.
    // The timer wakes it should the view's layout post nothing.
    QTimer wake;
    wake.start(5);
    while (open.firstScreenMs < 0 || loader.pendingCount() > 0) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        lookAtFirstScreen();
    }
    open.allMs = timer.nsecsElapsed() / 1e6;
    // Thumbnails of the first screen pushed out of the memory bound by the
    // rest are decoded again when the view asks: counted, not hidden.
    open.decodes = loader.decodedCount();
    if (open.decodes < frames) {
        QTextStream(stderr) << "kvbatch-bench gallery: " << open.decodes << " of " << frames << " decoded\n";
        return std::nullopt;
    }
    // The next open starts once this one has put its thumbnails on disk, as
    // it would when the batch is opened again later.
    while (loader.cacheWritesPending() > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    open.cacheWrittenMs = timer.nsecsElapsed() / 1e6 - open.allMs;
    return open;
}

// One open, in a process of its own: as a user opens a batch, and with a
// peak that is the gallery's, not what writing the images and the floor's
// decodes left in this process's heap.
std::optional<Open> openInProcess(const Images& images, const QString& cache)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("gallery-open"), images.folder, cache, QString::number(images.frames)});
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    const QList<QByteArray> fields = process.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() != 6)
        return std::nullopt;
    return Open{fields[0].toDouble(), fields[1].toDouble(), fields[2].toInt(),
                fields[3].toInt(),    fields[4].toDouble(), fields[5].toDouble()};
}

int benchOne(const QString& name, int frames, int size, const QString& suffix)
{
    QTemporaryDir dir;
    const Images images{dir.filePath("batch"), suffix, frames};
    if (!dir.isValid() || !QDir().mkpath(images.folder) || !writeImages(images, size)) {
        QTextStream(stderr) << "kvbatch-bench gallery: cannot write the images\n";
        return 1;
    }
    // The images are warm in the page cache for both: a first decode pass
    // that reads them from disk would favour whichever ran second.
    floorMs(images, frames);
    const double floorAll = floorMs(images, frames);
    // Of thousands of big images, the first ones read may have left the
    // page cache since: the first screens are read from memory, as their
    // floor is.
    floorMs(images, std::min(frames, 256));
    const QString cache = dir.filePath("cache");
    const std::optional<Open> cold = openInProcess(images, cache);
    const std::optional<Open> warm = cold ? openInProcess(images, cache) : std::nullopt;
    if (!warm) {
        QTextStream(stderr) << "kvbatch-bench gallery: the gallery did not open every thumbnail\n";
        return 1;
    }
    const double floorFirst = floorMs(images, cold->firstScreenCount);

    const QByteArray line = name.toUtf8();
    std::printf("%s: %d thumbnails: %.0f ms; floor %.0f ms; ratio %.2f; peak %.0f MB; %d decodes\n", line.constData(),
                frames, cold->allMs, floorAll, cold->allMs / floorAll, cold->peakMb, cold->decodes);
    std::printf("%s-first-screen: %d thumbnails: %.1f ms; floor %.1f ms; ratio %.2f\n", line.constData(),
                cold->firstScreenCount, cold->firstScreenMs, floorFirst, cold->firstScreenMs / floorFirst);
    std::printf(
        "%s-warm: %d thumbnails: %.0f ms; cold floor %.0f ms; ratio %.2f; peak %.0f MB; "
        "cache written %.0f ms after the first open\n",
        line.constData(), frames, warm->allMs, floorAll, warm->allMs / floorAll, warm->peakMb, cold->cacheWrittenMs);
    std::fflush(stdout);
    return 0;
}

}  // namespace

int benchGallery(const QStringList& args)
{
    const qsizetype sizesAt = args.indexOf(QLatin1String("--sizes"));
    const qsizetype formatsAt = args.indexOf(QLatin1String("--formats"));
    QStringList sizes{QString::number(int(benchOption(args, "--size", 256)))};
    if (sizesAt >= 0 && sizesAt + 1 < args.size())
        sizes = args.at(sizesAt + 1).split(u',');
    QStringList formats{QStringLiteral("jpg")};
    if (formatsAt >= 0 && formatsAt + 1 < args.size())
        formats = args.at(formatsAt + 1).split(u',');
    const int frames = int(benchOption(args, "--frames", sizesAt >= 0 ? 2000 : 10000));

    for (const QString& format : formats) {
        if (format != QLatin1String("jpg") && format != QLatin1String("png")) {
            QTextStream(stderr) << "kvbatch-bench gallery: the formats are jpg and png\n";
            return 2;
        }
    }
    for (const QString& sizeText : sizes) {
        const int size = sizeText.toInt();
        if (frames < 1 || size < 1) {
            QTextStream(stderr) << "usage: kvbatch-bench gallery [--frames N] [--size S | --sizes S,S,…] "
                                   "[--formats jpg,png]\n";
            return 2;
        }
        for (const QString& format : formats) {
            QString name = QStringLiteral("gallery");
            if (sizesAt >= 0)
                name += u'-' + QString::number(size);
            if (format == QLatin1String("png"))
                name += QStringLiteral("-png");
            if (const int failed = benchOne(name, frames, size, format))
                return failed;
        }
    }
    return 0;
}

int benchGalleryOpen(const QStringList& args)
{
    if (args.size() != 3)
        return 2;
    SilentDesktop desktop;
    GalleryWindow gallery(desktop, nullptr, args.at(1));
    gallery.resize(1400, 900);
    gallery.show();
    QCoreApplication::processEvents();
    const std::optional<Open> open = openAll(gallery, args.at(0), args.at(2).toInt());
    if (!open)
        return 1;
    std::printf("%.3f %.3f %d %d %.1f %.1f\n", open->allMs, open->firstScreenMs, open->firstScreenCount, open->decodes,
                statusKb("VmHWM") / 1024.0, open->cacheWrittenMs);
    return 0;
}
