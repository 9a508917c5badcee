// demo-render: a stand-in batch render tool, so kvbatch can be tried and
// tested without the real one.
//
//   demo-render CONTROLFILE
//
// Reads every Task of the control file, reads each task's run file, renders a
// picture from the values of its DefaultPreset (picture.h) at the task's
// Image width and height, and writes it to the task's Result path in the
// DefaultFormat of the control file: JPG, PNG, TIF or TGA. While it works it
// prints progress lines, each begun with a carriage return so that the line
// being written is always the last one (a line that ends in its own carriage
// return would leave the progress field empty until the next one). It exits 0 when every image is
// written; on bad input it prints one line saying what is wrong and exits 1.
//
// For kvbatch's own tests, environment variables nobody sets by accident:
//   DEMO_RENDER_TEST_EXIT=N         exit with status N before rendering
//   DEMO_RENDER_TEST_SIGNAL=N       die by signal N before rendering
//   DEMO_RENDER_TEST_IGNORE_TERM=1  ignore SIGTERM
//   DEMO_RENDER_TEST_SLEEP_MS=N     sleep N ms before each task
//   DEMO_RENDER_TEST_FLOOD_MB=N     print N megabytes of progress lines first
//   DEMO_RENDER_TEST_BAD_UTF8=1     print bytes that are not UTF-8, and an
//                                   accented letter split across two writes
//   DEMO_RENDER_TEST_FAIL_IMAGES=A,B  exit with status 4 on reaching the task
//                                   whose result file is named A or B
//   DEMO_RENDER_TEST_KILL_IMAGES=A,B  die by SIGKILL on reaching such a task,
//                                   as the system ends a tool out of memory
//   DEMO_RENDER_TEST_WORKER=FILE    hand the rendering to a worker process,
//                                   as tools with worker pools do, and wait
//                                   for it; the worker writes its process id
//                                   to FILE. With IGNORE_TERM only the worker
//                                   ignores SIGTERM.

#include "image_files.h"
#include "picture.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

#include <pugixml.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kDefaultSize = 512;
constexpr int kMaxSize = 4096;

struct Formats {
    QString name = QStringLiteral("JPG");
    int jpegQuality = 90;
    bool pngAlpha = false;
    bool tiffAlpha = false;
    bool tgaAlpha = false;
    bool tgaTopFirst = false;
};

struct Task {
    QString input;
    int width = kDefaultSize;
    int height = kDefaultSize;
    QString result;
    QString runFile;
};

[[noreturn]] void fail(const QString& message)
{
    std::fprintf(stderr, "\rdemo-render: %s\n", message.toLocal8Bit().constData());
    std::exit(1);
}

void print(const QByteArray& text)
{
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);
}

QString text(const pugi::char_t* value)
{
    return QString::fromUtf8(value);
}

int number(const pugi::char_t* value, int fallback)
{
    bool ok = false;
    const int result = text(value).trimmed().toInt(&ok);
    return ok ? result : fallback;
}

int imageSize(const pugi::char_t* value)
{
    return std::clamp(number(value, kDefaultSize), 1, kMaxSize);
}

bool isTrue(pugi::xml_node group, const char* name)
{
    return text(group.child(name).attribute("value").value()) == QLatin1String("true");
}

std::unique_ptr<pugi::xml_document> readXml(const QString& path, const QString& what)
{
    auto document = std::make_unique<pugi::xml_document>();
    if (!QFileInfo(path).isFile())
        fail(QStringLiteral("%1 %2 does not exist").arg(what, path));
    const pugi::xml_parse_result parsed = document->load_file(QFile::encodeName(path).constData());
    if (!parsed)
        fail(QStringLiteral("%1 %2 is not valid XML (%3 at byte %4)")
                 .arg(what, path, QString::fromUtf8(parsed.description()))
                 .arg(parsed.offset));
    return document;
}

Formats readFormats(pugi::xml_node tasks)
{
    Formats formats;
    const pugi::xml_node options = tasks.child("GlobalSettings").child("BitmapFormatOptions");
    const pugi::xml_node format = options.child("DefaultFormat");
    if (format)
        formats.name = text(format.attribute("value").value());
    formats.jpegQuality = std::clamp(number(options.child("JPG").child("Quality").attribute("value").value(), 90), 0,
                                     100);
    formats.pngAlpha = isTrue(options.child("PNG"), "IncludeTransparency");
    formats.tiffAlpha = isTrue(options.child("TIF"), "IncludeTransparency");
    formats.tgaAlpha = isTrue(options.child("TGA"), "IncludeTransparency");
    formats.tgaTopFirst = isTrue(options.child("TGA"), "FlipRowOrder");
    const QStringList known{QStringLiteral("JPG"), QStringLiteral("PNG"), QStringLiteral("TIF"), QStringLiteral("TGA")};
    if (!known.contains(formats.name))
        fail(QStringLiteral("cannot write images of format \"%1\" (JPG, PNG, TIF or TGA)").arg(formats.name));
    return formats;
}

std::vector<Task> readTasks(pugi::xml_node tasks)
{
    std::vector<Task> result;
    for (pugi::xml_node node : tasks.children("Task")) {
        Task task;
        const pugi::xml_node image = node.child("Image");
        task.input = text(image.attribute("value").value());
        task.width = imageSize(image.attribute("width").value());
        task.height = imageSize(image.attribute("height").value());
        task.result = text(node.child("Result").attribute("path").value());
        task.runFile = text(node.child("Filter").attribute("value").value());
        const int index = int(result.size()) + 1;
        if (task.result.isEmpty())
            fail(QStringLiteral("task %1 has no Result path").arg(index));
        if (task.runFile.isEmpty())
            fail(QStringLiteral("task %1 names no run file").arg(index));
        result.push_back(task);
    }
    return result;
}

// The values of the run file's DefaultPreset, each control sorted by the
// kind its Components entry gives it.
Look readLook(const QString& runFile)
{
    const auto document = readXml(runFile, QStringLiteral("run file"));
    const pugi::xml_node filter = document->child("Filter");
    if (!filter)
        fail(QStringLiteral("run file %1 has no Filter root").arg(runFile));

    std::map<QString, QString> kinds;
    for (pugi::xml_node components : filter.children("Components"))
        for (pugi::xml_node control : components.children())
            if (control.type() == pugi::node_element)
                kinds[text(control.attribute("id").value())] = text(control.name());

    const pugi::xml_node preset = filter.child("Presets").child("DefaultPreset");
    if (!preset)
        fail(QStringLiteral("run file %1 has no DefaultPreset").arg(runFile));

    Look look;
    look.variation = number(preset.child("Settings").attribute("variation").value(), 0);
    for (pugi::xml_node control : preset.child("Controls").children()) {
        if (control.type() != pugi::node_element)
            continue;
        const QString kind = kinds[text(control.attribute("id").value())];
        if (const pugi::xml_node checked = control.child("Checked")) {
            look.checkboxes.push_back(text(checked.attribute("value").value()) == QLatin1String("true"));
            continue;
        }
        const pugi::xml_node value = control.child("Value");
        if (!value)
            continue;
        const double number = text(value.attribute("value").value()).toDouble();
        if (kind == QLatin1String("IntSliderControl"))
            look.intSliders.push_back(int(std::lround(number)));
        else if (kind == QLatin1String("AngleControl"))
            look.angles.push_back(number);
        else
            look.sliders.push_back(number);
    }
    return look;
}

// Puts `bytes` in place of `path`: written into a new file beside it and
// renamed over the name once whole, as kvbatch writes its own files. A link
// planted at the name is replaced, never written through into the file it
// points to, and a failed write leaves the name as it was.
void replaceFile(const QString& path, const QByteArray& bytes)
{
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    if (!file.open())
        fail(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    const mode_t mask = umask(0);
    umask(mask);
    if (file.write(bytes) != bytes.size() || !file.flush() || fchmod(file.handle(), 0666 & ~mask) != 0)
        fail(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    if (std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        fail(QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    // Renamed: nothing is left to remove.
    file.setAutoRemove(false);
}

void save(const QImage& image, const Task& task, const Formats& formats)
{
    QByteArray bytes;
    if (formats.name == QLatin1String("TIF")) {
        bytes = tiffBytes(image, formats.tiffAlpha);
    } else if (formats.name == QLatin1String("TGA")) {
        bytes = tgaBytes(image, formats.tgaAlpha, formats.tgaTopFirst);
    } else {
        const bool png = formats.name == QLatin1String("PNG");
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, png ? "png" : "jpeg");
        if (!png)
            writer.setQuality(formats.jpegQuality);
        const QImage pixels = image.convertToFormat(png && formats.pngAlpha ? QImage::Format_ARGB32
                                                                            : QImage::Format_RGB32);
        if (!writer.write(pixels))
            fail(QStringLiteral("cannot write %1: %2").arg(task.result, writer.errorString()));
    }
    replaceFile(task.result, bytes);
}

// The decimal number in an environment variable; 0 when unset or not one.
int environmentNumber(const char* name)
{
    return qgetenv(name).toInt();
}

QByteArray progressLine(int index, int count, const QString& name, int percent)
{
    return QStringLiteral("\rRendering %1 of %2: %3 %4%").arg(index).arg(count).arg(name).arg(percent).toUtf8();
}

void flood(int megabytes, int count, const QString& name)
{
    // Buffered like any tool that prints fast; the lines are what a tool
    // reporting fine-grained progress would print.
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    const QByteArray nameBytes = name.toUtf8();
    const long long total = (long long)megabytes * 1024 * 1024;
    long long written = 0;
    for (long long line = 0; written < total; ++line) {
        char text[512];
        const int length = std::snprintf(text, sizeof text, "\rRendering 1 of %d: %.400s %d%%", count,
                                         nameBytes.constData(), int(line % 100));
        const size_t size = size_t(std::min<long long>(length, total - written));
        std::fwrite(text, 1, size, stdout);
        written += (long long)size;
    }
    std::fflush(stdout);
}

void printBadBytes()
{
    print(QByteArray("\rnot UTF-8: \xff\xfe\xc0 ends here"));
    print(QByteArray("\rRendering caf\xc3"));
    // The rest of the letter comes in a later read.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    print(QByteArray("\xa9 0%"));
}

void runTestHooks(int count, const QString& firstName)
{
    if (const int megabytes = environmentNumber("DEMO_RENDER_TEST_FLOOD_MB"); megabytes > 0)
        flood(megabytes, count, firstName);
    if (qEnvironmentVariableIntValue("DEMO_RENDER_TEST_BAD_UTF8") == 1)
        printBadBytes();
    if (const QByteArray status = qgetenv("DEMO_RENDER_TEST_EXIT"); !status.isEmpty()) {
        print("\rdemo-render: exiting with status " + status + " as asked\n");
        std::exit(status.toInt());
    }
    if (const int signal = environmentNumber("DEMO_RENDER_TEST_SIGNAL"); signal > 0) {
        print("\rdemo-render: dying by signal " + QByteArray::number(signal) + " as asked\n");
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        std::exit(1);
    }
}

// Renders every task in turn, with its progress lines; the exit status.
int renderTasks(const std::vector<Task>& tasks, const Formats& formats)
{
    const int count = int(tasks.size());
    const int pause = environmentNumber("DEMO_RENDER_TEST_SLEEP_MS");
    const QStringList failImages = qEnvironmentVariable("DEMO_RENDER_TEST_FAIL_IMAGES").split(u',', Qt::SkipEmptyParts);
    const QStringList killImages = qEnvironmentVariable("DEMO_RENDER_TEST_KILL_IMAGES").split(u',', Qt::SkipEmptyParts);

    constexpr int kSteps = 4;
    for (int i = 0; i < count; ++i) {
        const Task& task = tasks[size_t(i)];
        const QString name = QFileInfo(task.result).fileName();
        if (pause > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        if (failImages.contains(name)) {
            print(("\rdemo-render: failing at " + name + " as asked\n").toUtf8());
            return 4;
        }
        // As the system ends a tool that takes too much memory.
        if (killImages.contains(name)) {
            print(("\rdemo-render: killed at " + name + " as asked\n").toUtf8());
            std::raise(SIGKILL);
        }
        // The percentage is the whole batch's.
        auto percent = [&](int step) { return 100 * (i * kSteps + step) / (count * kSteps); };
        print(progressLine(i + 1, count, name, percent(0)));

        const Look look = readLook(task.runFile);
        QImage input;
        if (!task.input.isEmpty()) {
            if (!input.load(task.input))
                fail(QStringLiteral("cannot read input image %1").arg(task.input));
            input = input.scaled(task.width, task.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_ARGB32);
        }
        QImage image(task.width, task.height, QImage::Format_ARGB32);
        for (int step = 0; step < kSteps; ++step) {
            renderRows(image, look, input, task.height * step / kSteps, task.height * (step + 1) / kSteps);
            if (step + 1 < kSteps)
                print(progressLine(i + 1, count, name, percent(step + 1)));
        }
        save(image, task, formats);
        print(progressLine(i + 1, count, name, percent(kSteps)));
    }
    print(QStringLiteral("\rdemo-render: %1 images written\n").arg(count).toUtf8());
    return 0;
}

// Renders in a child process and waits for it, as a tool with a pool of
// workers does: the child writes the images and the progress lines, the tool
// itself only passes on how the child ended.
int renderInWorker(const std::vector<Task>& tasks, const Formats& formats, const QByteArray& pidFile,
                   bool workerIgnoresTerm)
{
    std::fflush(stdout);
    const pid_t worker = fork();
    if (worker < 0)
        fail(QStringLiteral("cannot start a worker: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    if (worker == 0) {
        if (workerIgnoresTerm)
            std::signal(SIGTERM, SIG_IGN);
        QFile file(QString::fromLocal8Bit(pidFile));
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::number(getpid())) < 0)
            _exit(1);
        file.close();
        const int status = renderTasks(tasks, formats);
        std::fflush(stdout);
        _exit(status);
    }
    int status = 0;
    while (waitpid(worker, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: demo-render CONTROLFILE\n");
        return 2;
    }

    const auto control = readXml(args.first(), QStringLiteral("control file"));
    const pugi::xml_node tasksNode = control->child("Tasks");
    if (!tasksNode)
        fail(QStringLiteral("control file %1 has no Tasks root").arg(args.first()));
    const Formats formats = readFormats(tasksNode);
    const std::vector<Task> tasks = readTasks(tasksNode);
    const int count = int(tasks.size());

    const bool ignoreTerm = qEnvironmentVariableIntValue("DEMO_RENDER_TEST_IGNORE_TERM") == 1;
    const QByteArray workerPidFile = qgetenv("DEMO_RENDER_TEST_WORKER");
    if (ignoreTerm && workerPidFile.isEmpty())
        std::signal(SIGTERM, SIG_IGN);
    print(QStringLiteral("\rdemo-render: %1 tasks, %2 images").arg(count).arg(formats.name).toUtf8());
    runTestHooks(count, tasks.empty() ? QString() : QFileInfo(tasks.front().result).fileName());
    if (!workerPidFile.isEmpty())
        return renderInWorker(tasks, formats, workerPidFile, ignoreTerm);
    return renderTasks(tasks, formats);
}
