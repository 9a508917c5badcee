// kvbatch-bench gallery [--frames N] [--size S]
//
// N frames of S×S JPEG (10 000 of 256×256) in a manifest, opened in the real
// gallery on the offscreen platform: the time from open until every
// thumbnail is decoded, against the floor of the same QImageReader decodes
// at the same size on all cores with no model or view; and the time until
// the first screen of thumbnails shows, against the floor's time for that
// many decodes. The disk cache starts empty. Peak memory is the process's.

#include "bench.h"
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
#include <QTemporaryDir>
#include <QTextStream>
#include <QThreadPool>

#include <sys/resource.h>

#include <cstdio>

namespace {

QString imageName(int frame)
{
    return QStringLiteral("img-%1.jpg").arg(frame + 1);
}

// Every picture a little different, so no decoder shortcut applies.
bool writeImages(const QString& folder, int frames, int size)
{
    QAtomicInt failed = 0;
    QThreadPool pool;
    for (int frame = 0; frame < frames; ++frame) {
        pool.start([&, frame] {
            QImage image(size, size, QImage::Format_RGB32);
            for (int y = 0; y < size; ++y) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = 0; x < size; ++x)
                    line[x] = qRgb((x * 7 + frame) & 255, (y * 5 + frame * 3) & 255, ((x ^ y) + frame) & 255);
            }
            if (!image.save(QDir(folder).filePath(imageName(frame)), "JPEG", 90))
                failed.storeRelaxed(1);
        });
    }
    pool.waitForDone();
    QByteArray manifest = csvRow({"frame", "image", "run_file", "Angle"});
    for (int frame = 0; frame < frames; ++frame)
        manifest += manifestRow(frame, imageName(frame), QStringLiteral("bth-run-%1.kvxml").arg(frame),
                                {QString::number((frame * 37) % 360)});
    QFile file(QDir(folder).filePath(kManifestFileName));
    return failed.loadRelaxed() == 0 && file.open(QIODevice::WriteOnly) && file.write(manifest) == manifest.size();
}

// The floor: the decodes alone, on every core.
double floorMs(const QString& folder, int count)
{
    QElapsedTimer timer;
    timer.start();
    QThreadPool pool;
    QAtomicInt sink = 0;
    for (int frame = 0; frame < count; ++frame) {
        pool.start([&, frame] {
            QImageReader reader(QDir(folder).filePath(imageName(frame)));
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

double peakMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

}  // namespace

int benchGallery(const QStringList& args)
{
    const int frames = int(benchOption(args, "--frames", 10000));
    const int size = int(benchOption(args, "--size", 256));
    QTemporaryDir dir;
    const QString folder = dir.filePath("batch");
    if (frames < 1 || size < 1 || !QDir().mkpath(folder) || !writeImages(folder, frames, size)) {
        QTextStream(stderr) << "kvbatch-bench gallery: cannot write the images\n";
        return 1;
    }
    // The images are warm in the page cache for both: a first decode pass
    // that reads them from disk would favour whichever ran second.
    floorMs(folder, frames);
    const double floorAll = floorMs(folder, frames);

    SilentDesktop desktop;
    GalleryWindow gallery(desktop, nullptr, dir.filePath("cache"));
    gallery.resize(1400, 900);
    gallery.show();
    QCoreApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    if (gallery.openResults(folder)) {
        QTextStream(stderr) << "kvbatch-bench gallery: the manifest did not open\n";
        return 1;
    }
    double firstScreenMs = -1;
    int firstScreenCount = 0;
    ThumbnailLoader& loader = gallery.results().loader();
    // Looked at as each thumbnail arrives, and after each pass of the event
    // loop (the view laid out or scrolled): the time is when it became
    // true, not when a pass of up to a few milliseconds ended.
    const auto lookAtFirstScreen = [&] {
        if (firstScreenMs < 0 && firstScreenShown(gallery, &firstScreenCount))
            firstScreenMs = timer.nsecsElapsed() / 1e6;
    };
    QObject::connect(&loader, &ThumbnailLoader::thumbnailReady, &gallery, lookAtFirstScreen);
    while (firstScreenMs < 0 || loader.pendingCount() > 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        lookAtFirstScreen();
    }
    const double allMs = timer.nsecsElapsed() / 1e6;
    // Thumbnails of the first screen pushed out of the memory bound by the
    // rest are decoded again when the view asks: counted, not hidden.
    const int decodes = loader.decodedCount();
    if (loader.decodedCount() < frames) {
        QTextStream(stderr) << "kvbatch-bench gallery: " << loader.decodedCount() << " of " << frames << " decoded\n";
        return 1;
    }
    const double floorFirst = floorMs(folder, firstScreenCount);

    std::printf("gallery: %d thumbnails: %.0f ms; floor %.0f ms; ratio %.2f; peak %.0f MB; %d decodes\n", frames, allMs,
                floorAll, allMs / floorAll, peakMb(), decodes);
    std::printf("gallery-first-screen: %d thumbnails: %.1f ms; floor %.1f ms; ratio %.2f\n", firstScreenCount,
                firstScreenMs, floorFirst, firstScreenMs / floorFirst);
    return 0;
}
