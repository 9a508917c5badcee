// The manual in kvbatch's own window: what Help > kvbatch Manual opens, its
// contents list made from the headings, its pictures, a manual that cannot
// be read, and links handed to the desktop.

#include "support/recording_desktop.h"
#include "support/test_environment.h"
#include "support/window_children.h"
#include "window/help/manual_window.h"
#include "window/main_window/main_window.h"

#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Every picture the document shows, by name, with the width it is shown at.
QList<QTextImageFormat> pictures(const QTextDocument& document)
{
    QList<QTextImageFormat> found;
    // A picture in a QTextDocument is a fragment of text whose character format is an image
    // format, so the walk goes block by block and then fragment by fragment. Pictures come out in
    // document order.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            if (fragment.fragment().charFormat().isImageFormat())
                found << fragment.fragment().charFormat().toImageFormat();
        }
    }
    return found;
}

// The contents list as indented lines: "Top", "  First", "    Deep".
QStringList outline(const QTreeWidget& tree)
{
    QStringList lines;
    // The walk calls itself for each child, which is why it needs a named std::function. Depth 0
    // is a top-level entry, and each level adds two spaces, so depth 2 gives "    Deep".
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
        lines << QString(depth * 2, u' ') + item->text(0);
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i), depth + 1);
    };
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        walk(tree.topLevelItem(i), 0);
    return lines;
}

// The first entry whose text is exactly `text`, at whatever depth, or null when there is none.
// MatchRecursive is needed because headings below the first level are child items.
QTreeWidgetItem* entryNamed(const QTreeWidget& tree, const QString& text)
{
    const QList<QTreeWidgetItem*> items = tree.findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return items.isEmpty() ? nullptr : items.first();
}

}  // namespace

class TestManualWindow : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and again before each data row, so settings
    // saved by one case do not reach the next.
    void init() { resetSettings(); }
    void opensFromTheHelpMenu();
    void contentsFollowTheHeadings();
    void theManualsPicturesAreFound();
    void unreadableManualSaysSo_data();
    void unreadableManualSaysSo();
    void linksGoToTheDesktop_data();
    void linksGoToTheDesktop();
};

void TestManualWindow::opensFromTheHelpMenu()
{
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    child<QAction>(c, "actionManual")->trigger();
    // The search succeeds because the manual window is a descendant of the main window, while
    // isWindow() below shows that it is still a top-level window and not embedded in its parent.
    const QList<ManualWindow*> windows = c.findChildren<ManualWindow*>();
    QCOMPARE(windows.size(), 1);
    QVERIFY(windows.first()->isVisible());
    QVERIFY(windows.first()->isWindow());
    // Run from the build folder: the source tree's manual, shown by kvbatch
    // itself, nothing handed to the desktop.
    QCOMPARE(windows.first()->path(), QDir::cleanPath(QStringLiteral(KVBATCH_SOURCE_DIR "/docs/manual.md")));
    QCOMPARE(desktop.urls, QList<QUrl>());
    QCOMPARE(desktop.alerts, QList<RecordedAlert>());
    QCOMPARE(child<QAction>(c, "actionManual")->shortcut(), QKeySequence(Qt::Key_F1));

    // Ctrl+W closes it; F1 again brings the same window back.
    QVERIFY(QTest::qWaitForWindowExposed(windows.first()));
    QTest::keySequence(windows.first(), QKeySequence::Close);
    QVERIFY(!windows.first()->isVisible());
    child<QAction>(c, "actionManual")->trigger();
    // The lists compare pointers, so this holds only if closing hides the window and keeps the
    // object. The check after Ctrl+W also uses that pointer and would dangle if closing deleted
    // the window.
    QCOMPARE(c.findChildren<ManualWindow*>(), windows);
    QVERIFY(windows.first()->isVisible());
}

void TestManualWindow::contentsFollowTheHeadings()
{
    QTemporaryDir dir;
    // Twice as wide as high, so the height after scaling must be half the width it is shown at.
    QImage wide(1000, 500, QImage::Format_RGB32);
    wide.fill(Qt::darkCyan);
    // QImage::save does not create missing folders.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("pictures")));
    QVERIFY(wide.save(dir.filePath(QStringLiteral("pictures/wide.png"))));
    // Sixty paragraphs after each lower heading leave enough text below it to scroll that heading
    // to the top. With too little text the scroll bar would reach its end first.
    QByteArray filler;
    for (int i = 0; i < 60; ++i)
        filler += "A paragraph to scroll past.\n\n";
    writeTestFile(dir.filePath(QStringLiteral("manual.md")),
                  "# Top\n\nIntro.\n\n## First\n\n" + filler + "### Deep\n\n" + filler
                      + "## Second\n\n![A wide picture](pictures/wide.png)\n\n" + filler);

    RecordingDesktop desktop;
    ManualWindow window(desktop);
    // load() returns the problem as text, so nullopt means that the manual was read.
    QCOMPARE(window.load(dir.filePath(QStringLiteral("manual.md"))), std::nullopt);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(outline(*window.mContents), (QStringList{"Top", "  First", "    Deep", "  Second"}));

    // The picture is found beside the manual and shown no wider than the
    // window's text.
    const QList<QTextImageFormat> shown = pictures(*window.mText->document());
    QCOMPARE(shown.size(), 1);
    // A non-null resource shows that the relative name was resolved to an image. The format alone
    // would exist for a missing picture too.
    QVERIFY(!window.mText->document()->resource(QTextDocument::ImageResource, QUrl(shown.first().name())).isNull());
    QCOMPARE(shown.first().width(), qreal(ManualWindow::kPictureWidth));
    QCOMPARE(shown.first().height(), qreal(ManualWindow::kPictureWidth) / 2);

    // Choosing an entry brings its heading to the top; the first one, back up.
    QScrollBar* bar = window.mText->verticalScrollBar();
    QTreeWidgetItem* deep = entryNamed(*window.mContents, QStringLiteral("Deep"));
    QVERIFY(deep);
    window.mContents->setCurrentItem(deep);
    // The signal is emitted by hand, so the test does not depend on which click or key activates
    // an item on the platform.
    emit window.mContents->itemActivated(deep, 0);
    QVERIFY(bar->value() > 0);
    // The point is in viewport coordinates, just inside the top left corner, so the cursor lands
    // in the first visible block.
    const QTextCursor top = window.mText->cursorForPosition(QPoint(4, 4));
    QCOMPARE(top.block().text(), QStringLiteral("Deep"));
    window.showHeading(entryNamed(*window.mContents, QStringLiteral("Top")));
    QCOMPARE(bar->value(), 0);
    QCOMPARE(desktop.alerts, QList<RecordedAlert>());
}

void TestManualWindow::theManualsPicturesAreFound()
{
    RecordingDesktop desktop;
    ManualWindow window(desktop);
    QCOMPARE(window.load(QStringLiteral(KVBATCH_SOURCE_DIR "/docs/manual.md")), std::nullopt);
    const QList<QTextImageFormat> shown = pictures(*window.mText->document());
    // Without a minimum the loop below would pass on a manual that shows no pictures.
    QVERIFY(shown.size() >= 2);
    for (const QTextImageFormat& picture : shown) {
        const QVariant image = window.mText->document()->resource(QTextDocument::ImageResource, QUrl(picture.name()));
        QVERIFY2(!image.isNull(), qPrintable(picture.name()));
        QVERIFY2(picture.width() <= ManualWindow::kPictureWidth, qPrintable(picture.name()));
    }
    // The match is exact, so rewording either of these headings in docs/manual.md fails this test.
    QVERIFY(entryNamed(*window.mContents, QStringLiteral("What is installed where")));
    QVERIFY(entryNamed(*window.mContents, QStringLiteral("The results gallery")));
}

void TestManualWindow::unreadableManualSaysSo_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");  // %1: the manual's path

    QTest::newRow("missing") << "missing"
                             << "The kvbatch manual %1 could not be read: No such file or directory.";
    // Ends after the colon because the test compares only the start of the message, which leaves
    // the system's reason open for a folder.
    QTest::newRow("a folder") << "folder"
                              << "The kvbatch manual %1 could not be read: ";
    QTest::newRow("not UTF-8") << "latin1"
                               << "The kvbatch manual %1 is not UTF-8 text.";
}

void TestManualWindow::unreadableManualSaysSo()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("manual.md"));
    // "missing" matches neither branch, so nothing is created at the path. In the latin1 case the
    // byte E9 would begin a three-byte UTF-8 sequence, and the newline after it cannot continue
    // one.
    if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(path));
    else if (kind == QLatin1String("latin1"))
        writeTestFile(path, "# Caf\xe9\n");

    RecordingDesktop desktop;
    ManualWindow window(desktop);
    const std::optional<QString> problem = window.load(path);
    QVERIFY(problem);
    QVERIFY2(problem->startsWith(message.arg(path)), qPrintable(*problem));
    // A failed load leaves the window without a path and without contents.
    QCOMPARE(window.path(), QString());
    QCOMPARE(window.mContents->topLevelItemCount(), 0);
}

void TestManualWindow::linksGoToTheDesktop_data()
{
    QTest::addColumn<bool>("handedOver");
    QTest::newRow("the desktop opens it") << true;
    QTest::newRow("the desktop has no program for it") << false;
}

void TestManualWindow::linksGoToTheDesktop()
{
    QFETCH(bool, handedOver);
    QTemporaryDir dir;
    writeTestFile(dir.filePath(QStringLiteral("manual.md")),
                  "# Manual\n\n[the licence](LICENSE) and [the site](https://example.org/kvbatch) and "
                  "[below](#below)\n\n## Below\n");
    RecordingDesktop desktop;
    // Set before the links are followed, since it decides how the recording desktop answers them.
    desktop.openUrlSucceeds = handedOver;
    ManualWindow window(desktop);
    QCOMPARE(window.load(dir.filePath(QStringLiteral("manual.md"))), std::nullopt);

    emit window.mText->anchorClicked(QUrl(QStringLiteral("#below")));
    emit window.mText->anchorClicked(QUrl(QStringLiteral("LICENSE")));
    emit window.mText->anchorClicked(QUrl(QStringLiteral("https://example.org/kvbatch")));
    // A place in the manual stays in it; the rest is resolved beside the
    // manual and handed over.
    const QString licence = QDir(dir.path()).filePath(QStringLiteral("LICENSE"));
    // The order is that of the clicks, and "#below" is absent. Both data rows expect the same
    // list, because a refused link is still recorded as asked for. No LICENSE file is created
    // here, so resolving the link does not depend on its existence.
    QCOMPARE(desktop.urls, (QList<QUrl>{QUrl::fromLocalFile(licence), QUrl("https://example.org/kvbatch")}));
    if (handedOver) {
        QCOMPARE(desktop.alerts, QList<RecordedAlert>());
        return;
    }
    const QString suffix = QStringLiteral(": it has no program for it, or the program could not be started.");
    // One alert for each refused link. The local file is named by its path and the web address as
    // a URL.
    QCOMPARE(desktop.alerts,
             (QList<RecordedAlert>{{"Error:", "The desktop could not open " + licence + suffix},
                                   {"Error:", "The desktop could not open https://example.org/kvbatch" + suffix}}));
    // Both alerts belong to the manual window, from which the links were followed.
    QCOMPARE(desktop.alertWindows, (QList<QWidget*>{&window, &window}));
    QCOMPARE(desktop.beeps, 2);
}

// Supplies main() with an application object. The moc file is included below because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_MAIN(TestManualWindow)
#include "test_manual_window.moc"
