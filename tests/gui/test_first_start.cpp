// The window as a new user meets it: what it says is still missing to
// start, the empty table, the title, what the images will be called, the
// info line, and the Help menu.

#include "support/recording_desktop.h"
#include "support/test_environment.h"
#include "window/batch_controller.h"
#include "window/choosers.h"
#include "window/help_menu.h"
#include "window/platform/eliding_label.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

void store(const char* key, const QString& value)
{
    QSettings settings;
    settings.setValue(QLatin1String(key), value);
    settings.sync();
}

// A filter whose Information element holds `name` and `author`.
QString filterNamed(const QTemporaryDir& dir, const QString& name, const QString& author)
{
    const QString path = dir.filePath(QStringLiteral("named.kvxml"));
    QByteArray bytes = readTestFile(examplePath(QStringLiteral("ripple.kvxml")));
    bytes.replace("name-en=\"Ripple\"", "name-en=\"" + name.toUtf8() + "\"");
    bytes.replace("author=\"kvbatch examples\"", "author=\"" + author.toUtf8() + "\"");
    writeTestFile(path, bytes);
    return path;
}

}  // namespace

class TestFirstStart : public QObject {
    Q_OBJECT
private slots:
    void init() { resetSettings(); }

    void startHintSaysWhatIsMissing_data();
    void startHintSaysWhatIsMissing();
    void emptyTableSaysHowToGetRows();
    void titleNamesTheLoadedFilter_data();
    void titleNamesTheLoadedFilter();
    void imageNames_data();
    void imageNames();
    void numberingThatCutsTheCountSaysSo();
    void longInfoLineElidesInTheMiddle();

    void aboutNamesVersionQtAndLicence();
    void manualIsTheInstalledReadme_data();
    void manualIsTheInstalledReadme();
    void manualOpensFromTheHelpMenu();
    void donationAddress_data();
    void donationAddress();
    void noDonateWithoutAnAddress();
};

void TestFirstStart::startHintSaysWhatIsMissing_data()
{
    QTest::addColumn<bool>("tool");
    QTest::addColumn<bool>("output");
    QTest::addColumn<bool>("filter");
    QTest::addColumn<QString>("hint");  // empty: hidden

    QTest::newRow("first start") << false << false << false
                                 << "To start: choose a render tool, an output folder and a filter";
    QTest::newRow("filter only") << false << false << true << "To start: choose a render tool and an output folder";
    QTest::newRow("tool only") << true << false << false << "To start: choose an output folder and a filter";
    QTest::newRow("no filter") << true << true << false << "To start: choose a filter";
    QTest::newRow("everything") << true << true << true << "";
}

void TestFirstStart::startHintSaysWhatIsMissing()
{
    QFETCH(bool, tool);
    QFETCH(bool, output);
    QFETCH(bool, filter);
    QFETCH(QString, hint);
    QTemporaryDir dir;
    if (tool)
        store(kToolPathKey, demoRenderPath());
    if (output)
        store(kOutputPathKey, dir.path());
    if (filter)
        store(kFilterPathKey, examplePath(QStringLiteral("grain.kvxml")));

    RecordingDesktop desktop;
    BatchController c(desktop);
    c.loadWindow();
    c.show();
    QCOMPARE(c.ui.mStartHintField->isVisible(), !hint.isEmpty());
    if (!hint.isEmpty())
        QCOMPARE(c.ui.mStartHintField->text(), hint);
    QVERIFY(desktop.alerts.isEmpty());

    // Start still says the first thing missing, in the alert it always had.
    if (!tool) {
        c.ui.startButton->click();
        QCOMPARE(desktop.alerts, (QList<RecordedAlert>{{"Error:", "No Batch render tool choosen"}}));
    }
    // The line follows each choice, and goes once nothing is missing.
    c.toolChosen(demoRenderPath());
    c.outputFolderChosen(dir.path());
    QCOMPARE(c.ui.mStartHintField->isVisible(), !filter);
    c.filterChosen(examplePath(QStringLiteral("grain.kvxml")));
    QVERIFY(!c.ui.mStartHintField->isVisible());
}

void TestFirstStart::emptyTableSaysHowToGetRows()
{
    RecordingDesktop desktop;
    BatchController c(desktop);
    c.loadWindow();
    c.show();
    const auto* hint = c.ui.mList->viewport()->findChild<QLabel*>(QStringLiteral("emptyTableHint"));
    QVERIFY(hint);
    QVERIFY(hint->isVisible());
    QCOMPARE(hint->text(), QStringLiteral("Choose a filter (Ctrl+O) or drop a .kvxml file here"));
    QVERIFY(c.ui.mList->viewport()->rect().contains(hint->geometry()));
    // No rows to switch on: the Range pane does not ask for one.
    QCOMPARE(c.ui.mParamTab->currentIndex(), 0);
    QVERIFY(!c.ui.emptyPageLabel->text().contains(QLatin1String("Switch a row on")));
    QCOMPARE(c.ui.rangeGroup->title(), QStringLiteral("Range"));

    c.filterChosen(examplePath(QStringLiteral("grain.kvxml")));
    QVERIFY(!hint->isVisible());
    QCOMPARE(c.ui.emptyPageLabel->text(),
             QStringLiteral("Switch a row on and select it to give it a mode and a range."));
    // A selected row that is off says how to give it a range.
    c.ui.mList->selectRow(0);
    QCOMPARE(c.ui.rangeGroup->title(), QStringLiteral("Range: [Slider] Strength"));
    QCOMPARE(c.ui.emptyPageLabel->text(), QStringLiteral("Switch this row on to give it a mode and a range."));
}

void TestFirstStart::titleNamesTheLoadedFilter_data()
{
    QTest::addColumn<QString>("file");  // copied from grain.kvxml; empty: none chosen
    QTest::addColumn<bool>("broken");   // the file does not parse
    QTest::addColumn<QString>("title");

    QTest::newRow("no filter") << "" << false << "kvbatch";
    QTest::newRow("a filter") << "grain.kvxml" << false << "grain.kvxml";
    QTest::newRow("a mark in the name") << "grain [*].kvxml" << false << "grain [*][*].kvxml";
    QTest::newRow("did not load") << "broken.kvxml" << true << "kvbatch";
}

void TestFirstStart::titleNamesTheLoadedFilter()
{
    QFETCH(QString, file);
    QFETCH(bool, broken);
    QFETCH(QString, title);
    QTemporaryDir dir;
    RecordingDesktop desktop;
    BatchController c(desktop);
    c.loadWindow();
    if (!file.isEmpty()) {
        const QString path = dir.filePath(file);
        writeTestFile(path, broken ? QByteArray("<Filter><Components>")
                                   : readTestFile(examplePath(QStringLiteral("grain.kvxml"))));
        c.filterChosen(path);
    }
    QCOMPARE(c.windowTitle(), title);
    QCOMPARE(desktop.alerts.size(), broken ? 1 : 0);
}

void TestFirstStart::imageNames_data()
{
    QTest::addColumn<QString>("frames");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("names");

    QTest::newRow("ten") << "10"
                         << "img" << 0 << 0 << QString::fromUtf8("img-1.jpg … img-10.jpg");
    QTest::newRow("one") << "1"
                         << "img" << 0 << 0 << "img-1.jpg";
    QTest::newRow("four digits, PNG") << "250"
                                      << "frame" << 1 << 1 << QString::fromUtf8("frame-0001.png … frame-0250.png");
    QTest::newRow("letters, TIF") << "25"
                                  << "v" << 2 << 2 << QString::fromUtf8("v-a.tif … v-y.tif");
    QTest::newRow("no prefix, TGA") << "3"
                                    << "" << 0 << 3 << QString::fromUtf8("-1.tga … -3.tga");
    QTest::newRow("empty") << ""
                           << "img" << 0 << 0 << "No images: a batch needs at least one frame";
    QTest::newRow("zero") << "0"
                          << "img" << 0 << 0 << "No images: a batch needs at least one frame";
}

void TestFirstStart::imageNames()
{
    QFETCH(QString, frames);
    QFETCH(QString, prefix);
    QFETCH(int, style);
    QFETCH(int, format);
    QFETCH(QString, names);
    RecordingDesktop desktop;
    BatchController c(desktop);
    c.loadWindow();
    c.ui.mFileNameSuffixPopup->setCurrentIndex(style);
    c.suffixStyleChanged();
    c.ui.mFileTypePopup->setCurrentIndex(format);
    c.ui.mFileNamePrefixField->setText(prefix);
    c.ui.mFrameCountField->setText(frames);
    QCOMPARE(c.ui.mImageNamesField->text(), names);
}

void TestFirstStart::numberingThatCutsTheCountSaysSo()
{
    RecordingDesktop desktop;
    BatchController c(desktop);
    c.loadWindow();
    c.show();
    QVERIFY(QTest::qWaitForWindowActive(&c));
    c.ui.mFrameCountField->setText(QStringLiteral("30"));
    c.ui.mFileNameSuffixPopup->setFocus();
    // The letters, the entry before the last.
    QTest::keyClick(c.ui.mFileNameSuffixPopup, Qt::Key_End);
    QTest::keyClick(c.ui.mFileNameSuffixPopup, Qt::Key_Up);
    QCOMPARE(c.ui.mFrameCountField->text(), QStringLiteral("25"));
    QCOMPARE(c.ui.mImageNamesField->text(),
             QString::fromUtf8("img-a.jpg … img-y.jpg\n-a names at most 25 images: Frames went from 30 to 25"));

    // The count is the user's own again once typed, and a style that cuts
    // nothing has nothing to say.
    c.ui.mFrameCountField->setFocus();
    c.ui.mFrameCountField->selectAll();
    QTest::keyClicks(c.ui.mFrameCountField, QStringLiteral("5"));
    QCOMPARE(c.ui.mImageNamesField->text(), QString::fromUtf8("img-a.jpg … img-e.jpg"));
    c.ui.mFrameCountField->setText(QStringLiteral("30"));
    c.ui.mFileNameSuffixPopup->setFocus();
    QTest::keyClick(c.ui.mFileNameSuffixPopup, Qt::Key_Home);
    QCOMPARE(c.ui.mImageNamesField->text(), QString::fromUtf8("img-1.jpg … img-30.jpg"));
}

void TestFirstStart::longInfoLineElidesInTheMiddle()
{
    QTemporaryDir dir;
    const QString name = QStringLiteral("A filter whose name goes on and on well past any width a window gives it");
    const QString author = QStringLiteral("Ann Öberg and the whole studio");
    RecordingDesktop desktop;
    BatchController c(desktop);
    c.loadWindow();
    c.resize(800, 600);
    c.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c));
    c.filterChosen(filterNamed(dir, name, author));

    auto* info = qobject_cast<ElidingLabel*>(c.ui.mFilterInfoField);
    QVERIFY(info);
    const QString whole = name + QStringLiteral(" by:") + author;
    QCOMPARE(info->text(), whole);
    QCOMPARE(info->toolTip(), whole);
    const QString shown = info->shownText();
    QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
    QVERIFY(info->fontMetrics().horizontalAdvance(shown) <= info->contentsRect().width());
    // Both ends stay: the start of the name and the author's end.
    QVERIFY2(shown.startsWith(QStringLiteral("A filter")), qPrintable(shown));
    QVERIFY2(shown.endsWith(QStringLiteral("studio")), qPrintable(shown));
    // The long name does not widen the window.
    QVERIFY(c.minimumSizeHint().width() <= c.width());

    // Wide enough, the line shows whole.
    c.resize(4000, c.height());
    QTRY_COMPARE(info->shownText(), whole);
}

void TestFirstStart::aboutNamesVersionQtAndLicence()
{
    RecordingDesktop desktop;
    BatchController c(desktop);
    c.loadWindow();
    c.ui.actionAbout->trigger();
    QCOMPARE(desktop.abouts.size(), 1);
    QCOMPARE(desktop.abouts.first().title, QStringLiteral("kvbatch 0.1"));
    const QString text = desktop.abouts.first().message;
    QVERIFY2(text.contains(QStringLiteral("Qt %1").arg(QString::fromLatin1(qVersion()))), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Licence:")), qPrintable(text));
    QCOMPARE(desktop.beeps, 0);
}

void TestFirstStart::manualIsTheInstalledReadme_data()
{
    QTest::addColumn<bool>("installed");  // <prefix>/share/doc/kvbatch/README.md beside <prefix>/bin
    QTest::addColumn<bool>("source");     // the source tree's README
    QTest::addColumn<QString>("found");   // "installed", "source" or ""

    QTest::newRow("installed first") << true << true << "installed";
    QTest::newRow("installed only") << true << false << "installed";
    QTest::newRow("run from the build") << false << true << "source";
    QTest::newRow("neither") << false << false << "";
}

void TestFirstStart::manualIsTheInstalledReadme()
{
    QFETCH(bool, installed);
    QFETCH(bool, source);
    QFETCH(QString, found);
    QTemporaryDir dir;
    const QString bin = dir.filePath(QStringLiteral("prefix/bin"));
    QVERIFY(QDir().mkpath(bin));
    const QString installedReadme = dir.filePath(QStringLiteral("prefix/share/doc/kvbatch/README.md"));
    const QString sourceReadme = dir.filePath(QStringLiteral("src/README.md"));
    if (installed)
        writeTestFile(installedReadme, "# kvbatch\n");
    if (source)
        writeTestFile(sourceReadme, "# kvbatch\n");
    const QString expected = found == QLatin1String("installed") ? installedReadme
                             : found == QLatin1String("source")  ? sourceReadme
                                                                 : QString();
    QCOMPARE(manualPath(bin, sourceReadme), expected);
}

void TestFirstStart::manualOpensFromTheHelpMenu()
{
    RecordingDesktop desktop;
    BatchController c(desktop);
    c.loadWindow();
    c.ui.actionManual->trigger();
    // The test runs from the build folder: the source tree's README.
    QCOMPARE(desktop.urls,
             (QList<QUrl>{QUrl::fromLocalFile(QDir::cleanPath(QStringLiteral(KVBATCH_SOURCE_DIR "/README.md")))}));
    QVERIFY(desktop.alerts.isEmpty());
    QVERIFY(c.ui.menuHelp->actions().contains(c.ui.actionManual));
    QVERIFY(c.ui.menuHelp->actions().contains(c.ui.actionAbout));
}

void TestFirstStart::donationAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("real");

    QTest::newRow("https") << "https://example.org/donate" << true;
    QTest::newRow("http") << "http://example.org/donate" << true;
    QTest::newRow("spaces around") << "  https://example.org/donate " << true;
    QTest::newRow("empty, the default") << "" << false;
    QTest::newRow("the old placeholder") << "https://kvbatch.invalid/donate" << false;
    QTest::newRow("invalid, upper case") << "https://KVBATCH.INVALID/donate" << false;
    QTest::newRow("no host") << "https:///donate" << false;
    QTest::newRow("not the web") << "file:///etc/passwd" << false;
    QTest::newRow("no scheme") << "example.org/donate" << false;
}

void TestFirstStart::donationAddress()
{
    QFETCH(QString, text);
    QFETCH(bool, real);
    const QUrl url = ::donationAddress(text);
    QCOMPARE(url.isValid(), real);
    if (real)
        QCOMPARE(url, QUrl(text.trimmed()));
}

void TestFirstStart::noDonateWithoutAnAddress()
{
    RecordingDesktop desktop;
    BatchController c(desktop);
    c.mDonationUrl = QUrl();
    c.loadWindow();
    c.show();
    QVERIFY(!c.ui.donateButton->isVisible());
    QVERIFY(!c.ui.actionDonate->isVisible());
    // Its shortcut, were there one, would reach nothing either.
    c.donate();
    QVERIFY(desktop.urls.isEmpty());
    QVERIFY(desktop.shellCommands.isEmpty());
}

QTEST_MAIN(TestFirstStart)
#include "test_first_start.moc"
