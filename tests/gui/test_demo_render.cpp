// demo-render, run as kvbatch runs it: one control file as its only argument,
// standard output and error merged.

#include "support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

namespace {

// Runs demo-render as a separate process on control and run files written to a temporary folder,
// then checks its exit code, its output and the images it leaves. controlFile() and runFile()
// build the XML, runDemoRender() starts the process and waits for it, and renderOne() chains these
// for one task and hands back the image's bytes. TIFF and TGA bytes are decoded by the readers
// here, PNG and JPEG by Qt. The tests share one folder, so files from one data row are still there
// in the next.
struct Result {
    // runDemoRender() fills these members by position, so their order has to match its return
    // statement.
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::NormalExit;
    QByteArray output;
};

Result runDemoRender(const QStringList& arguments, const QMap<QString, QString>& environment = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The variables are added to a copy of the test's own environment, replacing those of the same
    // name, and reach this one process only.
    for (auto it = environment.begin(); it != environment.end(); ++it)
        env.insert(it.key(), it.value());
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(demoRenderPath(), arguments);
    // The limit is two minutes. waitForFinished() is also false when the program could not be
    // started, so a missing demo-render ends the run here too.
    if (!process.waitForFinished(120000))
        qFatal("demo-render did not end");
    return {process.exitCode(), process.exitStatus(), process.readAll()};
}

// A run file as the run file writer makes it: the filter with one preset,
// named DefaultPreset, holding the frame's values.
QByteArray runFile(const QString& variation = QStringLiteral("7"), const QString& glow = QStringLiteral("0.25"),
                   const QString& rings = QStringLiteral("5"), const QString& turn = QStringLiteral("30"),
                   const QString& invert = QStringLiteral("false"))
{
    // The arg() call with five values fills all markers in one pass, so a value that itself holds
    // "%1" would not be taken for a marker.
    return QStringLiteral(
               "<Filter>\n"
               " <Components>\n"
               "  <SliderControl id=\"glow\"/><IntSliderControl id=\"rings\"/>\n"
               "  <AngleControl id=\"turn\"/><CheckboxControl id=\"invert\"/>\n"
               " </Components>\n"
               " <Presets><DefaultPreset>\n"
               "  <Settings variation=\"%1\"/>\n"
               "  <Controls>\n"
               "   <Control id=\"glow\"><Value value=\"%2\"/></Control>\n"
               "   <Control id=\"rings\"><Value value=\"%3\"/></Control>\n"
               "   <Control id=\"turn\"><Value value=\"%4\"/></Control>\n"
               "   <Control id=\"invert\"><Checked value=\"%5\"/></Control>\n"
               "  </Controls>\n"
               " </DefaultPreset></Presets>\n"
               "</Filter>\n")
        .arg(variation, glow, rings, turn, invert)
        .toUtf8();
}

// The sizes are text so that a test can pass an empty or malformed one. The default sides differ,
// so swapping them shows, and a row of 37 RGB pixels takes 111 bytes, not a multiple of four, so
// row padding would show as well.
struct TaskFields {
    QString result;
    QString runFile;
    QString width = QStringLiteral("37");
    QString height = QStringLiteral("23");
};

// The values and formatOptions go into the XML unescaped: formatOptions has to be well-formed
// elements, and paths must hold no markup characters.
QByteArray controlFile(const QList<TaskFields>& tasks, const QString& format, const QString& formatOptions = {})
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Tasks>\n");
    for (const TaskFields& task : tasks)
        xml += QStringLiteral(
                   " <Task><Image value=\"\" width=\"%1\" height=\"%2\"/><Selection value=\"\"/>"
                   "<Result path=\"%3\"/><Preset value=\"0\"/><Filter value=\"%4\"/></Task>\n")
                   .arg(task.width, task.height, task.result, task.runFile);
    xml += QStringLiteral(
               " <GlobalSettings><RenderingOptions/><BitmapFormatOptions>"
               "<DefaultFormat value=\"%1\"/>%2</BitmapFormatOptions></GlobalSettings>\n</Tasks>\n")
               .arg(format, formatOptions);
    return xml.toUtf8();
}

// Readers for the two formats demo-render writes by hand, enough to get its
// pixels back: they follow the offsets and flags in the file, so a wrong
// offset, channel order or row order shows as wrong pixels.
QImage readTiff(const QByteArray& bytes)
{
    // The length is given because the literal holds a zero byte, at which a plain C string would
    // end. "II" declares little-endian numbers, which is why u16 and u32 read them that way.
    if (!bytes.startsWith(QByteArray("II*\0", 4)))
        return {};
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    auto u16 = [&](qsizetype at) { return qFromLittleEndian<quint16>(data + at); };
    auto u32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(data + at); };
    const quint32 ifd = u32(4);
    QMap<int, quint32> values;
    QMap<int, quint32> counts;
    for (int i = 0; i < u16(ifd); ++i) {
        // A directory is a two-byte entry count followed by entries of 12 bytes: tag, type, count
        // and value. With the directory at 8, the second entry starts at 8 + 2 + 12 = 22.
        const qsizetype entry = ifd + 2 + 12 * i;
        const int type = u16(entry + 2);
        counts[u16(entry)] = u32(entry + 4);
        // A single 16-bit value sits in the first half of the value field, so only two bytes are
        // read. Otherwise the full four bytes are taken: the value itself, or the offset of values
        // too long to fit.
        values[u16(entry)] = (type == 3 && u32(entry + 4) == 1) ? u16(entry + 8) : u32(entry + 8);
    }
    const int width = int(values[256]), height = int(values[257]), samples = int(values[277]);
    // The tag for extra samples may be absent, and value() then gives 0. Only 2, alpha not
    // multiplied into the colours, counts as transparency; otherwise the picture is read as
    // opaque.
    const bool alpha = samples == 4 && values.value(338) == 2;
    // Three or four 16-bit depths do not fit in an entry, so values[258] is the offset of the
    // list, and each depth in it has to be 8.
    for (quint32 i = 0; i < counts[258]; ++i)
        if (u16(values[258] + 2 * i) != 8)
            return {};
    // Accepts only uncompressed RGB in one strip that holds all rows and ends inside the file, so
    // that the loop below can walk the pixels without a gap. At 37 by 23 with three samples the
    // strip has to be 2553 bytes.
    if (values[259] != 1 || values[262] != 2 || values[278] != quint32(height)
        || values[279] != quint32(width * height * samples) || qsizetype(values[273] + values[279]) > bytes.size())
        return {};
    QImage image(width, height, QImage::Format_ARGB32);
    const uchar* pixel = data + values[273];
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, pixel += samples)
            image.setPixel(x, y, qRgba(pixel[0], pixel[1], pixel[2], alpha ? pixel[3] : 255));
    return image;
}

QImage readTga(const QByteArray& bytes)
{
    // The size check makes room for the 18-byte header and the 26-byte footer. The signature is 17
    // characters and a zero byte, hence the explicit 18.
    if (bytes.size() < 18 + 26 || !bytes.endsWith(QByteArray("TRUEVISION-XFILE.\0", 18)))
        return {};
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const int width = qFromLittleEndian<quint16>(data + 12), height = qFromLittleEndian<quint16>(data + 14);
    const int depth = data[16], descriptor = data[17];
    // The low four bits of the descriptor give the alpha depth, which has to agree with the pixel
    // depth. The size has to match exactly: a 24-bit picture of 37 by 23 is 18 + 2553 + 26 = 2597
    // bytes.
    if (data[2] != 2 || (depth != 24 && depth != 32) || (descriptor & 0x0f) != (depth == 32 ? 8 : 0)
        || bytes.size() != 18 + width * height * depth / 8 + 26)
        return {};
    // Without this bit the rows run from the bottom up, so the first row in the file lands on
    // image row height - 1.
    const bool topFirst = descriptor & 0x20;
    QImage image(width, height, QImage::Format_ARGB32);
    const uchar* pixel = data + 18 + data[0];
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x, pixel += depth / 8)
            image.setPixel(x, topFirst ? row : height - 1 - row,
                           qRgba(pixel[2], pixel[1], pixel[0], depth == 32 ? pixel[3] : 255));
    return image;
}

// Gives the picture expected from a format without transparency: alpha is dropped, not blended
// with a background, so 0x40102030 becomes 0xff102030. The conversion comes first because the mask
// relies on alpha being the top byte and on colours not multiplied by it.
QImage opaque(const QImage& image)
{
    QImage copy = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < copy.height(); ++y)
        for (int x = 0; x < copy.width(); ++x)
            copy.setPixel(x, y, copy.pixel(x, y) | 0xff000000);
    return copy;
}

}  // namespace

class TestDemoRender : public QObject {
    Q_OBJECT

private:
    QTemporaryDir mDir;

    QString path(const QString& name) const { return mDir.filePath(name); }

    // Renders one task of the standard run file and returns the result's bytes.
    QByteArray renderOne(const QString& name, const QString& format, const QString& options = {},
                         const QByteArray& run = runFile())
    {
        writeTestFile(path(name + ".kvxml"), run);
        writeTestFile(path(name + ".xml"), controlFile({{path(name), path(name + ".kvxml")}}, format, options));
        const Result result = runDemoRender({path(name + ".xml")});
        // A failed run is only reported here; the callers judge by the bytes they get back.
        if (result.exitCode != 0)
            qWarning("demo-render said: %s", result.output.constData());
        return readTestFile(path(name));
    }

private slots:
    // When this check fails, Qt Test runs none of the tests that need the folder.
    void initTestCase() { QVERIFY(mDir.isValid()); }

    void formatsHoldTheSamePicture_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("options");
        QTest::addColumn<bool>("alpha");

        QTest::newRow("TIF RGB") << "TIF"
                                 << "" << false;
        QTest::newRow("TIF RGBA") << "TIF"
                                  << "<TIF><IncludeTransparency value=\"true\"/></TIF>" << true;
        QTest::newRow("TGA bottom first") << "TGA"
                                          << "" << false;
        QTest::newRow("TGA top first with alpha")
            << "TGA"
            << "<TGA><IncludeTransparency value=\"true\"/><FlipRowOrder value=\"true\"/></TGA>" << true;
        QTest::newRow("PNG RGB") << "PNG"
                                 << "" << false;
    }
    void formatsHoldTheSamePicture()
    {
        QFETCH(QString, format);
        QFETCH(QString, options);
        QFETCH(bool, alpha);

        // The PNG with transparency holds all four channels, so it can stand as the reference for
        // every row, with or without alpha.
        const QImage reference = QImage::fromData(
            renderOne("reference.png", "PNG", "<PNG><IncludeTransparency value=\"true\"/></PNG>"), "PNG");
        QCOMPARE(reference.size(), QSize(37, 23));
        // Had the option been ignored, the rows with alpha would be compared with an opaque
        // picture.
        QVERIFY(reference.hasAlphaChannel());

        const QByteArray bytes = renderOne("picture." + format.toLower(), format, options);
        QImage image;
        if (format == "TIF")
            image = readTiff(bytes);
        else if (format == "TGA")
            image = readTga(bytes);
        else
            image = QImage::fromData(bytes, "PNG").convertToFormat(QImage::Format_ARGB32);
        // The readers return a null image for a layout they do not accept, so this tells a
        // malformed file from one with wrong pixels.
        QVERIFY(!image.isNull());
        // QImage treats images of different formats as unequal, so both sides are brought to
        // ARGB32 first.
        QCOMPARE(image, alpha ? reference.convertToFormat(QImage::Format_ARGB32) : opaque(reference));
    }

    void jpegFollowsTheQuality()
    {
        const QByteArray low = renderOne("low.jpg", "JPG", "<JPG><Quality value=\"10\"/></JPG>");
        const QByteArray high = renderOne("high.jpg", "JPG", "<JPG><Quality value=\"95\"/></JPG>");
        QCOMPARE(QImage::fromData(low, "JPG").size(), QSize(37, 23));
        QCOMPARE(QImage::fromData(high, "JPG").size(), QSize(37, 23));
        // JPEG loses detail, so pixels are not compared; a smaller file at quality 10 than at 95
        // shows that the option is used.
        QVERIFY(low.size() < high.size());
    }

    void everyKindOfValueShows_data()
    {
        QTest::addColumn<QByteArray>("changed");
        // Each row changes one value from runFile()'s defaults. Those before it are repeated
        // because default arguments can be left out only from the end.
        QTest::newRow("variation") << runFile("8");
        QTest::newRow("slider") << runFile("7", "0.5");
        QTest::newRow("int slider") << runFile("7", "0.25", "6");
        QTest::newRow("angle") << runFile("7", "0.25", "5", "75");
        QTest::newRow("checkbox") << runFile("7", "0.25", "5", "30", "true");
    }
    void everyKindOfValueShows()
    {
        QFETCH(QByteArray, changed);
        const QByteArray first = renderOne("same-a.png", "PNG");
        const QByteArray again = renderOne("same-b.png", "PNG");
        QVERIFY(!first.isEmpty());
        // The same input has to give the same bytes twice; otherwise a difference in the changed
        // picture would prove nothing about the value.
        QCOMPARE(again, first);
        const QImage base = QImage::fromData(first, "PNG");
        const QImage other = QImage::fromData(renderOne("changed.png", "PNG", {}, changed), "PNG");
        // With equal sizes, the inequality below cannot come from the dimensions alone.
        QCOMPARE(other.size(), base.size());
        QVERIFY(other != base);
    }

    void imageSize_data()
    {
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("height");
        QTest::addColumn<QSize>("size");
        QTest::newRow("given") << "40"
                               << "30" << QSize(40, 30);
        // Each side is judged by itself: an empty or unreadable one becomes 512 while the other is
        // kept. "12px" is rejected as a whole, not read as 12, whereas a number below one is
        // raised to 1.
        QTest::newRow("empty") << ""
                               << "12" << QSize(512, 12);
        QTest::newRow("not a number") << "12"
                                      << "12px" << QSize(12, 512);
        QTest::newRow("below one") << "0"
                                   << "-7" << QSize(1, 1);
    }
    void imageSize()
    {
        QFETCH(QString, width);
        QFETCH(QString, height);
        QFETCH(QSize, size);
        writeTestFile(path("size.kvxml"), runFile());
        TaskFields task{path("size.png"), path("size.kvxml"), width, height};
        writeTestFile(path("size.xml"), controlFile({task}, "PNG"));
        QCOMPARE(runDemoRender({path("size.xml")}).exitCode, 0);
        // A file that cannot be loaded gives a null image of size 0 by 0, so a missing result
        // fails here as well.
        QCOMPARE(QImage(path("size.png")).size(), size);
    }

    void progressLines()
    {
        writeTestFile(path("p.kvxml"), runFile());
        writeTestFile(path("p.xml"),
                      controlFile({{path("p-1.png"), path("p.kvxml")}, {path("p-2.png"), path("p.kvxml")}}, "PNG"));
        const Result result = runDemoRender({path("p.xml")});
        QCOMPARE(result.exitCode, 0);
        QVERIFY(QFile::exists(path("p-1.png")));
        QVERIFY(QFile::exists(path("p-2.png")));

        // Several lines per task; the percentage is the whole batch's.
        const QList<QByteArray> lines = result.output.split('\r');
        const QByteArray first = "Rendering 1 of 2: p-1.png ";
        const QByteArray second = "Rendering 2 of 2: p-2.png ";
        // Each of the two tasks is half of the batch: halfway through the first is 25%, its end is
        // 50%, and halfway through the second is 75%. The lines are compared whole, so the two at
        // 50% differ by their task.
        for (const QByteArray& line :
             {first + "0%", first + "25%", first + "50%", second + "50%", second + "75%", second + "100%"})
            QVERIFY2(lines.contains(line), line.constData());
        QVERIFY(lines.indexOf(first + "50%") < lines.indexOf(second + "50%"));
    }

    void badInput_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QByteArray>("said");

        QTest::newRow("missing control file") << "none" << QByteArray("does not exist");
        QTest::newRow("malformed control file") << "malformed" << QByteArray("is not valid XML");
        QTest::newRow("missing run file") << "no run file" << QByteArray("run file");
        QTest::newRow("malformed run file") << "bad run file" << QByteArray("is not valid XML");
        QTest::newRow("unwritable result") << "unwritable" << QByteArray("cannot write");
        QTest::newRow("unknown format") << "format" << QByteArray("BMP");
    }
    void badInput()
    {
        QFETCH(QString, setup);
        QFETCH(QByteArray, said);

        const QString control = path("bad-" + setup + ".xml");
        writeTestFile(path("good.kvxml"), runFile());
        writeTestFile(path("broken.kvxml"), "<Filter><Presets>");
        // Each row has one thing wrong; whatever its setup does not name falls back to a good file
        // or a writable path.
        const QString run = setup == "no run file"    ? path("absent.kvxml")
                            : setup == "bad run file" ? path("broken.kvxml")
                                                      : path("good.kvxml");
        const QString image = setup == "unwritable" ? path("no-such-folder/out.png") : path("bad.png");
        // The "none" row matches neither branch, so its control file is never written.
        if (setup == "malformed")
            writeTestFile(control, "<Tasks><Task>");
        else if (setup != "none")
            writeTestFile(control, controlFile({{image, run}}, setup == "format" ? "BMP" : "PNG"));

        const Result result = runDemoRender({control});
        // A crash also gives a nonzero exit code, so the status is checked separately: demo-render
        // has to end by itself and report the error.
        QCOMPARE(result.exitStatus, QProcess::NormalExit);
        QVERIFY(result.exitCode != 0);
        // The error follows the last carriage return, after any progress lines. Trimming removes
        // its final line end, so a newline still found below means a message of more than one
        // line.
        const QByteArray message = result.output.split('\r').last().trimmed();
        QVERIFY2(message.contains(said), message.constData());
        QVERIFY(!message.contains('\n'));
        QVERIFY(!QFile::exists(image));
    }

    void linkAtTheImageNameIsReplaced_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("PNG") << "PNG";
        QTest::newRow("JPG") << "JPG";
        QTest::newRow("TIF") << "TIF";
        QTest::newRow("TGA") << "TGA";
    }
    // A link planted at an image's name was written through, into the file
    // it points to. Now the image takes the link's place, as kvbatch's own
    // files do, and the file the link pointed to stays as it was.
    void linkAtTheImageNameIsReplaced()
    {
        QFETCH(QString, format);
        const QString target = path("precious-" + format);
        writeTestFile(target, "not to be overwritten");
        const QString image = path("linked." + format.toLower());
        // QFile::link() fails when the name is taken. remove() takes away a link itself, not the
        // file it points to, and its result is ignored because there is normally nothing to
        // remove.
        QFile::remove(image);
        QVERIFY(QFile::link(target, image));

        const QByteArray bytes = renderOne("linked." + format.toLower(), format);
        QCOMPARE(readTestFile(target), QByteArray("not to be overwritten"));
        const QFileInfo written(image);
        // isFile() follows links, so it would hold for the old link too; this check has to go with
        // it.
        QVERIFY(!written.isSymLink());
        QVERIFY(written.isFile());
        // The target's text is 21 bytes, so reading it through a link left in place could not pass
        // for an image.
        QVERIFY(bytes.size() > 100);
        // Readable by others as any new file of the user's, and nothing
        // half-written left beside it.
        QVERIFY(written.permissions() & QFileDevice::ReadOther);
        // The pattern asks for six characters after the last dot, so renderOne()'s own
        // "linked.png.kvxml", with five, and "linked.png.xml" are not taken for leftovers.
        QCOMPARE(QDir(mDir.path()).entryList({"linked." + format.toLower() + ".??????"}, QDir::Files | QDir::Hidden),
                 QStringList());
    }

    void testHooks()
    {
        writeTestFile(path("hook.kvxml"), runFile());
        writeTestFile(path("hook.xml"), controlFile({{path("hook.png"), path("hook.kvxml")}}, "PNG"));

        const Result status = runDemoRender({path("hook.xml")}, {{"DEMO_RENDER_TEST_EXIT", "5"}});
        QCOMPARE(status.exitStatus, QProcess::NormalExit);
        QCOMPARE(status.exitCode, 5);

        // kvbatch reports a killed tool by its signal number; QProcess gives
        // that number as the exit code of a crash.
        const Result killed = runDemoRender({path("hook.xml")}, {{"DEMO_RENDER_TEST_SIGNAL", "9"}});
        QCOMPARE(killed.exitStatus, QProcess::CrashExit);
        QCOMPARE(killed.exitCode, 9);
        // Covers both runs above: neither the forced exit code nor the signal leaves an image
        // behind.
        QVERIFY(!QFile::exists(path("hook.png")));

        const Result flood = runDemoRender({path("hook.xml")}, {{"DEMO_RENDER_TEST_FLOOD_MB", "2"}});
        QCOMPARE(flood.exitCode, 0);
        // The progress text comes on top of the 2 MiB asked for, so the total has to be larger
        // than that.
        QVERIFY(flood.output.size() > 2 * 1024 * 1024);
        // The carriage returns on both sides show that the line came through whole within the
        // flood.
        QVERIFY(flood.output.contains("\rRendering 1 of 1: hook.png 99%\r"));

        const Result bad = runDemoRender({path("hook.xml")}, {{"DEMO_RENDER_TEST_BAD_UTF8", "1"}});
        QCOMPARE(bad.exitCode, 0);
        // These three bytes never occur in valid UTF-8. The output stays a QByteArray, so they can
        // be compared undecoded, and the valid two-byte letter in the line below has to arrive
        // intact as well.
        QVERIFY(bad.output.contains("\xff\xfe\xc0"));
        QVERIFY(bad.output.contains("Rendering caf\xc3\xa9 0%"));
    }
};

QTEST_MAIN(TestDemoRender)
#include "test_demo_render.moc"
