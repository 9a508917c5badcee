// What the build makes from kvbatch-cli's command table besides its help:
// the bash completion, run in a real bash with bash-completion's functions,
// and the manual pages, laid out by groff with every warning on.

#include "support/test_environment.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kPages = QStringLiteral(KVBATCH_PAGES_DIR);
const QString kBashCompletion = QStringLiteral("/usr/share/bash-completion/bash_completion");

}  // namespace

class TestCliPages : public QObject {
    Q_OBJECT
private slots:
    void bashCompletes_data();
    void bashCompletes();
    void manPagesLayOutCleanly_data();
    void manPagesLayOutCleanly();
};

void TestCliPages::bashCompletes_data()
{
    QTest::addColumn<QString>("line");          // the words typed, the last one being completed
    QTest::addColumn<QStringList>("expected");  // what the shell offers, sorted

    // In a folder holding a.kvbatch, notes.txt, kvbatch_manifest.csv and sub/.
    QTest::newRow("a command") << "kvbatch-cli r" << QStringList{"rerender", "retry", "run"};
    QTest::newRow("the program's options") << "kvbatch-cli --v" << QStringList{"--version"};
    QTest::newRow("a setup to run") << "kvbatch-cli run " << QStringList{"a.kvbatch", "sub"};
    QTest::newRow("one setup only") << "kvbatch-cli write a.kvbatch " << QStringList{};
    QTest::newRow("an option of run") << "kvbatch-cli run a.kvbatch --fr" << QStringList{"--frames"};
    QTest::newRow("run's cluster options") << "kvbatch-cli run --max" << QStringList{"--max-running"};
    QTest::newRow("not another command's") << "kvbatch-cli write --sl" << QStringList{};
    QTest::newRow("a folder for --out") << "kvbatch-cli run a.kvbatch --out " << QStringList{"sub"};
    QTest::newRow("a number for --frames") << "kvbatch-cli run a.kvbatch --frames " << QStringList{};
    QTest::newRow("after an option's value") << "kvbatch-cli run --frames 3 " << QStringList{"a.kvbatch", "sub"};
    QTest::newRow("a manifest to rerender") << "kvbatch-cli rerender " << QStringList{"kvbatch_manifest.csv", "sub"};
    QTest::newRow("frames after the manifest") << "kvbatch-cli rerender kvbatch_manifest.csv " << QStringList{};
    QTest::newRow("a folder to attach to") << "kvbatch-cli attach " << QStringList{"sub"};
    QTest::newRow("attach's option") << "kvbatch-cli attach --l" << QStringList{"--leave-running"};
}

void TestCliPages::bashCompletes()
{
    QFETCH(QString, line);
    QFETCH(QStringList, expected);
    QVERIFY2(QFile::exists(kBashCompletion), "bash-completion is not installed (script/bootstrap installs it)");
    QTemporaryDir dir;
    for (const char* name : {"a.kvbatch", "notes.txt", "kvbatch_manifest.csv"})
        writeTestFile(dir.filePath(QLatin1String(name)), "");
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));

    // The words as bash splits the line, the last one empty after a space.
    QStringList words = line.split(u' ');
    const QString script = QStringLiteral(
        "source %1\n"
        "source %2\n"
        "COMP_WORDS=(\"$@\"); COMP_CWORD=$(( $# - 1 )); COMP_LINE=\"$*\"; COMP_POINT=${#COMP_LINE}\n"
        "_kvbatch_cli kvbatch-cli \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD-1]}\"\n"
        "printf '%s\\n' \"${COMPREPLY[@]}\" | sort\n");
    QProcess bash;
    bash.setWorkingDirectory(dir.path());
    bash.start(QStringLiteral("bash"),
               QStringList{QStringLiteral("-c"), script.arg(kBashCompletion, kPages + "/kvbatch-cli.bash"),
                           QStringLiteral("bash")}
                   + words);
    QVERIFY(bash.waitForFinished());
    QCOMPARE(bash.readAllStandardError(), QByteArray());
    QCOMPARE(bash.exitCode(), 0);
    QStringList offered = QString::fromUtf8(bash.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // _filedir marks folders with a trailing slash only when bash shows them.
    for (QString& word : offered)
        word.remove(QRegularExpression(QStringLiteral("/$")));
    QCOMPARE(offered, expected);
}

void TestCliPages::manPagesLayOutCleanly_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("says");  // a line of it as man shows it
    QTest::newRow("kvbatch-cli") << "kvbatch-cli.1"
                                 << "--allow-changed-filter";
    QTest::newRow("kvbatch") << "kvbatch.1"
                             << "kvbatch --demo";
    QTest::newRow("kvbatch-demo-render") << "kvbatch-demo-render.1"
                                         << "kvbatch-demo-render CONTROLFILE";
}

void TestCliPages::manPagesLayOutCleanly()
{
    QFETCH(QString, page);
    QFETCH(QString, says);
    QProcess groff;
    groff.start(QStringLiteral("groff"), {QStringLiteral("-man"), QStringLiteral("-Tutf8"), QStringLiteral("-ww"),
                                          QStringLiteral("-P-cbou"), kPages + u'/' + page});
    QVERIFY(groff.waitForFinished());
    QCOMPARE(groff.readAllStandardError(), QByteArray());
    QCOMPARE(groff.exitCode(), 0);
    const QString text = QString::fromUtf8(groff.readAllStandardOutput());
    // Its hyphens as plain ones, written as roff's \-: an option copied
    // from the page works.
    QVERIFY2(text.contains(says), qPrintable(text));
}

QTEST_MAIN(TestCliPages)
#include "test_cli_pages.moc"
