// kvbatch --demo: where the demo finds its render tool and example, for an
// installed kvbatch and for one in its build folder, and the profile it
// makes once and keeps.

#include "support/test_environment.h"
#include "window/main_window/demo_profile.h"
#include "window/setup/settings_file.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class TestDemoProfile : public QObject {
    Q_OBJECT
private slots:
    void findsToolAndExample_data();
    void findsToolAndExample();
    void theBuildsOwnTool();
    void madeOnceThenKept();
};

void TestDemoProfile::findsToolAndExample_data()
{
    QTest::addColumn<QStringList>("files");  // under the prefix
    QTest::addColumn<QString>("tool");       // "" for none
    QTest::addColumn<QString>("filter");     // "source": the source tree's example

    QTest::newRow("installed") << QStringList{"bin/kvbatch-demo-render", "share/kvbatch/examples/ripple.kvxml"}
                               << "bin/kvbatch-demo-render"
                               << "share/kvbatch/examples/ripple.kvxml";
    QTest::newRow("a build folder") << QStringList{"tools/demo-render/demo-render"} << "tools/demo-render/demo-render"
                                    << "source";
    QTest::newRow("the tool beside kvbatch first")
        << QStringList{"bin/kvbatch-demo-render", "tools/demo-render/demo-render"} << "bin/kvbatch-demo-render"
        << "source";
    QTest::newRow("no tool") << QStringList{} << ""
                             << "source";
}

void TestDemoProfile::findsToolAndExample()
{
    QFETCH(QStringList, files);
    QFETCH(QString, tool);
    QFETCH(QString, filter);
    QTemporaryDir prefix;
    // kvbatch in prefix/bin, as installed; a build folder's is in build/src,
    // one level down too.
    QVERIFY(QDir().mkpath(prefix.filePath("bin")));
    for (const QString& file : files)
        writeTestFile(prefix.filePath(file), "#!/bin/sh\n");
    const DemoProfile profile = findDemoProfile(prefix.filePath("bin"), prefix.filePath("data"));
    QCOMPARE(profile.tool, tool.isEmpty() ? QString() : prefix.filePath(tool));
    QCOMPARE(profile.filter, filter == QLatin1String("source") ? QDir::cleanPath(examplePath("ripple.kvxml"))
                                                               : prefix.filePath(filter));
    QCOMPARE(profile.folder, prefix.filePath("data/kvbatch/demo"));
    QCOMPARE(profile.output, prefix.filePath("data/kvbatch/demo/output"));
}

void TestDemoProfile::theBuildsOwnTool()
{
    // The kvbatch this build makes sits in build/src; its demo runs the
    // demo-render the tests run.
    const QString buildSrc = QFileInfo(QStringLiteral(KVBATCH_CLI)).absolutePath();
    QCOMPARE(findDemoProfile(buildSrc, QDir::tempPath()).tool, QFileInfo(demoRenderPath()).canonicalFilePath());
}

void TestDemoProfile::madeOnceThenKept()
{
    resetSettings();
    QTemporaryDir dir;
    DemoProfile profile;
    profile.folder = dir.filePath("demo");
    profile.output = dir.filePath("demo/output");
    profile.tool = demoRenderPath();
    profile.filter = examplePath("ripple.kvxml");
    QCOMPARE(useDemoProfile(profile), std::nullopt);
    QVERIFY(QFileInfo(profile.output).isDir());
    const QString conf = dir.filePath("demo/kvbatch/kvbatch.conf");
    {
        QSettings settings;
        QCOMPARE(settings.fileName(), conf);
        QCOMPARE(settings.value(kToolPathKey).toString(), profile.tool);
        QCOMPARE(settings.value(kFilterPathKey).toString(), profile.filter);
        QCOMPARE(settings.value(kOutputPathKey).toString(), profile.output);
        // What the user chooses in the demo stays for the next demo.
        settings.setValue(kOutputPathKey, dir.filePath("elsewhere"));
    }
    QCOMPARE(qEnvironmentVariable("XDG_CONFIG_HOME"), profile.folder);
    profile.tool.clear();
    QCOMPARE(useDemoProfile(profile),
             QStringLiteral("The demo's render tool, kvbatch-demo-render, is not installed beside kvbatch."));
    QSettings settings;
    QCOMPARE(settings.value(kOutputPathKey).toString(), dir.filePath("elsewhere"));
    QCOMPARE(settings.value(kToolPathKey).toString(), demoRenderPath());
}

QTEST_MAIN(TestDemoProfile)
#include "test_demo_profile.moc"
