// The window as a new user meets it: what it says is still missing to
// start, the empty table, the title, what the images will be called, the
// info line, and the Help menu.

#include "support/recording_desktop.h"
#include "support/test_environment.h"
#include "support/window_children.h"
#include "window/help/help_menu.h"
#include "window/main_window/main_window.h"
#include "window/paths/choosers.h"
#include "window/platform/eliding_label.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Writes one setting the way an earlier run would have left it. A default-constructed QSettings
// finds its store through the application's own names, so the helper needs no path, and sync()
// flushes the value before the caller goes on to build a window.
void store(const char* key, const QString& value)
{
    QSettings settings;
    settings.setValue(QLatin1String(key), value);
    settings.sync();
}

// A filter whose Information element holds `name` and `author`.
QString filterNamed(const QTemporaryDir& dir, const QString& name, const QString& author)
{
    // The name is fixed, so two calls with the same directory give the same path, and the file
    // lives only as long as the caller's QTemporaryDir.
    const QString path = dir.filePath(QStringLiteral("named.kvxml"));
    QByteArray bytes = readTestFile(examplePath(QStringLiteral("ripple.kvxml")));
    // The edit works on raw bytes, not on parsed XML. replace() does nothing when the pattern is
    // absent, so ripple.kvxml must keep these attributes spelled exactly like this. The new values
    // go in unescaped: a quote, an ampersand or a less-than sign in them would break the file.
    bytes.replace("name-en=\"Ripple\"", "name-en=\"" + name.toUtf8() + "\"");
    bytes.replace("author=\"kvbatch examples\"", "author=\"" + author.toUtf8() + "\"");
    writeTestFile(path, bytes);
    return path;
}

}  // namespace

// QtTest runs the private slots in the order they are declared. A slot ending in _data fills the
// table for the slot of the same name, which then runs once for each row.
class TestFirstStart : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function and again before each row of a table, so a path stored for
    // one row cannot make the next row look like a later start.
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
    void manualIsTheInstalledOne_data();
    void manualIsTheInstalledOne();
    void helpMenuOffersManualAndAbout();
    void donationAddress_data();
    void donationAddress();
    void noDonateWithoutAnAddress();
};

void TestFirstStart::startHintSaysWhatIsMissing_data()
{
    // The three flags say which choices are already in the settings when the window loads. The
    // hint lists the missing ones in the order tool, output folder, filter, with "and" before the
    // last: three missing give "a, b and c", two give "a and b", one stands alone.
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

    // The settings are written by now, so loadWindow() meets them as a returning user's would. The
    // desktop is declared before the window and so is destroyed after it.
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    c.show();
    // isVisible() is true only when the parents are visible too, which is why show() has to come
    // first. Without it the rows that expect a hint would fail.
    QCOMPARE(child<QLabel>(c, "mStartHintField")->isVisible(), !hint.isEmpty());
    if (!hint.isEmpty())
        QCOMPARE(child<QLabel>(c, "mStartHintField")->text(), hint);
    // Missing choices are told by the line alone; loading raises no alert for them.
    QVERIFY(desktop.alerts.isEmpty());

    // Start still says the first thing missing, in the alert it always had.
    if (!tool) {
        // Only rows without a tool click Start. The whole list is compared, so the click must
        // raise exactly one alert: in the "first start" row the output folder and filter are
        // missing too, yet only the tool is named.
        child<QPushButton>(c, "startButton")->click();
        QCOMPARE(desktop.alerts, (QList<RecordedAlert>{{"Error:", "No Batch render tool choosen"}}));
    }
    // The line follows each choice, and goes once nothing is missing.
    c.paths().toolChosen(demoRenderPath());
    // With tool and folder now chosen, whatever the row began with, only the filter can still be
    // missing. In "tool only" the line therefore stays up here, and in "filter only" it is already
    // gone.
    c.paths().outputFolderChosen(dir.path());
    QCOMPARE(child<QLabel>(c, "mStartHintField")->isVisible(), !filter);
    c.paths().filterChosen(examplePath(QStringLiteral("grain.kvxml")));
    QVERIFY(!child<QLabel>(c, "mStartHintField")->isVisible());
}

void TestFirstStart::emptyTableSaysHowToGetRows()
{
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    c.show();
    // The label is looked up inside the table's viewport, not in the whole window, so one placed
    // elsewhere would not count. findChild() gives null when there is none, hence the check before
    // its first use.
    const auto* hint = child<QTableView>(c, "mList")->viewport()->findChild<QLabel*>(QStringLiteral("emptyTableHint"));
    QVERIFY(hint);
    QVERIFY(hint->isVisible());
    QCOMPARE(hint->text(), QStringLiteral("Choose a filter (Ctrl+O) or drop a .kvxml file here"));
    // geometry() is in the coordinates of the label's parent and rect() in the viewport's own, so
    // the two compare directly for a label that sits right in the viewport. A text cut off at the
    // edge fails here.
    QVERIFY(child<QTableView>(c, "mList")->viewport()->rect().contains(hint->geometry()));
    // No rows to switch on: the Range pane does not ask for one.
    QCOMPARE(child<QStackedWidget>(c, "mParamTab")->currentIndex(), 0);
    QVERIFY(!child<QLabel>(c, "emptyPageLabel")->text().contains(QLatin1String("Switch a row on")));
    QCOMPARE(child<QGroupBox>(c, "rangeGroup")->title(), QStringLiteral("Range"));

    // Loading a filter gives the table rows, so the hint goes and the pane may now speak of
    // switching one on. Nothing is selected yet, so its text still asks for both steps.
    c.paths().filterChosen(examplePath(QStringLiteral("grain.kvxml")));
    QVERIFY(!hint->isVisible());
    QCOMPARE(child<QLabel>(c, "emptyPageLabel")->text(),
             QStringLiteral("Switch a row on and select it to give it a mode and a range."));
    // A selected row that is off says how to give it a range.
    child<QTableView>(c, "mList")->selectRow(0);
    QCOMPARE(child<QGroupBox>(c, "rangeGroup")->title(), QStringLiteral("Range: [Slider] Strength"));
    QCOMPARE(child<QLabel>(c, "emptyPageLabel")->text(),
             QStringLiteral("Switch this row on to give it a mode and a range."));
}

void TestFirstStart::titleNamesTheLoadedFilter_data()
{
    QTest::addColumn<QString>("file");  // copied from grain.kvxml; empty: none chosen
    QTest::addColumn<bool>("broken");   // the file does not parse
    QTest::addColumn<QString>("title");

    QTest::newRow("no filter") << "" << false << "kvbatch";
    QTest::newRow("a filter") << "grain.kvxml" << false << "grain.kvxml";
    // Qt reads a single [*] in a window title as the place for the modified mark. Doubled, it
    // stands for the literal characters, so the name's own [*] must be set twice. windowTitle()
    // returns the text as it was set, with the doubling still in it.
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
    MainWindow c(desktop);
    c.loadWindow();
    if (!file.isEmpty()) {
        const QString path = dir.filePath(file);
        // The broken file opens two elements and closes neither, so parsing fails at its end.
        // Other rows get a copy of grain.kvxml under the name being tested.
        writeTestFile(path, broken ? QByteArray("<Filter><Components>")
                                   : readTestFile(examplePath(QStringLiteral("grain.kvxml"))));
        c.paths().filterChosen(path);
    }
    QCOMPARE(c.windowTitle(), title);
    // A filter that fails to load leaves the plain title and raises one alert; the other rows
    // raise none.
    QCOMPARE(desktop.alerts.size(), broken ? 1 : 0);
}

void TestFirstStart::imageNames_data()
{
    QTest::addColumn<QString>("frames");
    QTest::addColumn<QString>("prefix");
    // Style and format are indexes into the two popups, so these rows also pin the order of the
    // entries: styles 0 to 2 give -1, -0001 and -a, and formats 0 to 3 give jpg, png, tif and tga.
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("names");

    QTest::newRow("ten") << "10"
                         << "img" << 0 << 0 << QString::fromUtf8("img-1.jpg … img-10.jpg");
    // A single image is named alone, with no ellipsis and no second name.
    QTest::newRow("one") << "1"
                         << "img" << 0 << 0 << "img-1.jpg";
    QTest::newRow("four digits, PNG") << "250"
                                      << "frame" << 1 << 1 << QString::fromUtf8("frame-0001.png … frame-0250.png");
    // The 25th letter is y, so 25 frames run from a to y.
    QTest::newRow("letters, TIF") << "25"
                                  << "v" << 2 << 2 << QString::fromUtf8("v-a.tif … v-y.tif");
    // The dash belongs to the suffix, so it stays when the prefix is empty.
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
    MainWindow c(desktop);
    c.loadWindow();
    // Setting the index from code does not emit activated(), the signal of a user's own choice, so
    // the style's handler is called by hand on the next line. The frame count is filled in last,
    // after the style change has run.
    child<QComboBox>(c, "mFileNameSuffixPopup")->setCurrentIndex(style);
    c.options().suffixStyleChanged();
    child<QComboBox>(c, "mFileTypePopup")->setCurrentIndex(format);
    child<QLineEdit>(c, "mFileNamePrefixField")->setText(prefix);
    child<QLineEdit>(c, "mFrameCountField")->setText(frames);
    QCOMPARE(child<QLabel>(c, "mImageNamesField")->text(), names);
}

void TestFirstStart::numberingThatCutsTheCountSaysSo()
{
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    c.show();
    // A widget takes keyboard focus only in an active window, so the wait comes before setFocus().
    // This test uses real keys, where imageNames() sets the indexes from code.
    QVERIFY(QTest::qWaitForWindowActive(&c));
    child<QLineEdit>(c, "mFrameCountField")->setText(QStringLiteral("30"));
    child<QComboBox>(c, "mFileNameSuffixPopup")->setFocus();
    // The letters, the entry before the last.
    QTest::keyClick(child<QComboBox>(c, "mFileNameSuffixPopup"), Qt::Key_End);
    // End passes through the last entry on the way to the letters. The note below must still say
    // "from 30", so that entry may not cut the count.
    QTest::keyClick(child<QComboBox>(c, "mFileNameSuffixPopup"), Qt::Key_Up);
    QCOMPARE(child<QLineEdit>(c, "mFrameCountField")->text(), QStringLiteral("25"));
    // The names come first and the reason on a second line, with the old and the new count: 30
    // frames do not fit the letters, 25 do, and the last name is y.
    QCOMPARE(child<QLabel>(c, "mImageNamesField")->text(),
             QString::fromUtf8("img-a.jpg … img-y.jpg\n-a names at most 25 images: Frames went from 30 to 25"));

    // The count is the user's own again once typed, and a style that cuts
    // nothing has nothing to say.
    child<QLineEdit>(c, "mFrameCountField")->setFocus();
    // Selecting everything makes the typed 5 replace the 25 instead of joining it. Typed keys emit
    // textEdited(), which setText() does not, so this is a user's edit to the window. Five frames
    // then end at e, and the note is gone.
    child<QLineEdit>(c, "mFrameCountField")->selectAll();
    QTest::keyClicks(child<QLineEdit>(c, "mFrameCountField"), QStringLiteral("5"));
    QCOMPARE(child<QLabel>(c, "mImageNamesField")->text(), QString::fromUtf8("img-a.jpg … img-e.jpg"));
    child<QLineEdit>(c, "mFrameCountField")->setText(QStringLiteral("30"));
    child<QComboBox>(c, "mFileNameSuffixPopup")->setFocus();
    // Home goes straight to the first style, plain numbers, which can name all 30 images. The
    // names are then shown without a note.
    QTest::keyClick(child<QComboBox>(c, "mFileNameSuffixPopup"), Qt::Key_Home);
    QCOMPARE(child<QLabel>(c, "mImageNamesField")->text(), QString::fromUtf8("img-1.jpg … img-30.jpg"));
}

void TestFirstStart::longInfoLineElidesInTheMiddle()
{
    QTemporaryDir dir;
    const QString name = QStringLiteral("A filter whose name goes on and on well past any width a window gives it");
    const QString author = QStringLiteral("Ann Öberg and the whole studio");
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    // A fixed width, too narrow for the long name, so the line has to be shortened.
    c.resize(800, 600);
    c.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c));
    c.paths().filterChosen(filterNamed(dir, name, author));

    auto* info = qobject_cast<ElidingLabel*>(child<ElidingLabel>(c, "mFilterInfoField"));
    QVERIFY(info);
    const QString whole = name + QStringLiteral(" by:") + author;
    // text() and the tooltip keep the whole line; only shownText() is shortened. Code that reads
    // the label therefore never gets the cut version.
    QCOMPARE(info->text(), whole);
    QCOMPARE(info->toolTip(), whole);
    const QString shown = info->shownText();
    // U+2026 is the ellipsis character. The width is then measured with the label's own font, so
    // the check holds whatever font the machine has.
    QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
    QVERIFY(info->fontMetrics().horizontalAdvance(shown) <= info->contentsRect().width());
    // Both ends stay: the start of the name and the author's end.
    QVERIFY2(shown.startsWith(QStringLiteral("A filter")), qPrintable(shown));
    QVERIFY2(shown.endsWith(QStringLiteral("studio")), qPrintable(shown));
    // The long name does not widen the window.
    QVERIFY(c.minimumSizeHint().width() <= c.width());

    // Wide enough, the line shows whole.
    c.resize(4000, c.height());
    // The new width may reach the label only after further events, so the check is retried until
    // it passes or times out.
    QTRY_COMPARE(info->shownText(), whole);
}

void TestFirstStart::aboutNamesVersionQtAndLicence()
{
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    // The recording desktop keeps the title and message in its list, so the test can read what the
    // action asked to show.
    child<QAction>(c, "actionAbout")->trigger();
    QCOMPARE(desktop.abouts.size(), 1);
    QCOMPARE(desktop.abouts.first().title, QStringLiteral("kvbatch 0.1"));
    const QString text = desktop.abouts.first().message;
    // qVersion() is the Qt library running now, which can differ from the one the program was
    // built against.
    QVERIFY2(text.contains(QStringLiteral("Qt %1").arg(QString::fromLatin1(qVersion()))), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Licence:")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("GNU General Public License, version 3 or (at your option) any later")),
             qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("no licence statement")), qPrintable(text));
    QCOMPARE(desktop.beeps, 0);
}

void TestFirstStart::manualIsTheInstalledOne_data()
{
    QTest::addColumn<bool>("installed");  // <prefix>/share/doc/kvbatch/docs/manual.md beside <prefix>/bin
    QTest::addColumn<bool>("source");     // the source tree's manual
    QTest::addColumn<QString>("found");   // "installed", "source" or ""

    // The installed manual wins when both files exist; the source tree's is used only when no
    // installed one is there.
    QTest::newRow("installed first") << true << true << "installed";
    QTest::newRow("installed only") << true << false << "installed";
    QTest::newRow("run from the build") << false << true << "source";
    QTest::newRow("neither") << false << false << "";
}

void TestFirstStart::manualIsTheInstalledOne()
{
    QFETCH(bool, installed);
    QFETCH(bool, source);
    QFETCH(QString, found);
    QTemporaryDir dir;
    const QString bin = dir.filePath(QStringLiteral("prefix/bin"));
    // mkpath() makes prefix as well as bin. The manuals' own folders are not made here, so that is
    // left to writeTestFile().
    QVERIFY(QDir().mkpath(bin));
    const QString installedManual = dir.filePath(QStringLiteral("prefix/share/doc/kvbatch/docs/manual.md"));
    const QString sourceManual = dir.filePath(QStringLiteral("src/docs/manual.md"));
    if (installed)
        writeTestFile(installedManual, "# kvbatch\n");
    if (source)
        writeTestFile(sourceManual, "# kvbatch\n");
    const QString expected = found == QLatin1String("installed") ? installedManual
                             : found == QLatin1String("source")  ? sourceManual
                                                                 : QString();
    // The paths are compared as strings, so a result still holding "bin/.." would fail even if it
    // led to the right file. With neither manual present the result must be empty, not a path to a
    // missing file.
    QCOMPARE(manualPath(bin, sourceManual), expected);
}

// What the manual entry opens is test_manual_window's.
void TestFirstStart::helpMenuOffersManualAndAbout()
{
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    // contains() compares pointers: the very action found by name in the window must sit in the
    // menu, not another with the same text.
    QVERIFY(child<QMenu>(c, "menuHelp")->actions().contains(child<QAction>(c, "actionManual")));
    QVERIFY(child<QMenu>(c, "menuHelp")->actions().contains(child<QAction>(c, "actionAbout")));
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
    // Host names ignore case, so the refusal of .invalid, a top-level domain reserved never to
    // resolve, has to ignore it too.
    QTest::newRow("invalid, upper case") << "https://KVBATCH.INVALID/donate" << false;
    // Three slashes leave the host empty, and "donate" is only the path.
    QTest::newRow("no host") << "https:///donate" << false;
    QTest::newRow("not the web") << "file:///etc/passwd" << false;
    // Without a scheme QUrl reads the whole text as a relative path, which it would accept as
    // valid.
    QTest::newRow("no scheme") << "example.org/donate" << false;
}

void TestFirstStart::donationAddress()
{
    QFETCH(QString, text);
    QFETCH(bool, real);
    // The leading :: is needed because this slot has the same name and hides the free function
    // inside the class.
    const QUrl url = ::donationAddress(text);
    // An invalid QUrl is the sign for "no address". QUrl itself would call the file: row valid, so
    // the refusal must come from donationAddress().
    QCOMPARE(url.isValid(), real);
    if (real)
        QCOMPARE(url, QUrl(text.trimmed()));
}

void TestFirstStart::noDonateWithoutAnAddress()
{
    RecordingDesktop desktop;
    MainWindow c(desktop);
    // The empty address is set before loadWindow(), and show() follows, because a button in a
    // window not yet shown is invisible anyway and the check would prove nothing.
    c.setDonationUrl(QUrl());
    c.loadWindow();
    c.show();
    QVERIFY(!child<QPushButton>(c, "donateButton")->isVisible());
    QVERIFY(!child<QAction>(c, "actionDonate")->isVisible());
    // Its shortcut, were there one, would reach nothing either.
    c.donate();
    // Both lists are checked, so donate() may neither open an address nor run a shell command.
    QVERIFY(desktop.urls.isEmpty());
    QVERIFY(desktop.shellCommands.isEmpty());
}

// Supplies main() with a QApplication, which the widgets need. The .moc file is included after it
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestFirstStart)
#include "test_first_start.moc"
