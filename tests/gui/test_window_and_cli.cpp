// One batch through the window, and the same setup through kvbatch-cli:
// every file they leave is the same, byte for byte, the images included.

#include "core/batch/batch_writer.h"
#include "core/batch/setup_file.h"
#include "support/batch_window.h"
#include "support/recording_desktop.h"
#include "support/test_environment.h"
#include "support/window_children.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int kRunTimeoutMs = 60000;

// Every file of the folder, with the folder's own path written as @OUT@.
QMap<QString, QByteArray> filesIn(const QString& folder)
{
    QMap<QString, QByteArray> files;
    for (const QString& name : QDir(folder).entryList(QDir::Files))
        files.insert(name, readTestFile(QDir(folder).filePath(name)).replace(QFile::encodeName(folder), "@OUT@"));
    return files;
}

}  // namespace

class TestWindowAndCli : public QObject {
    Q_OBJECT
private slots:
    void sameFilesBothWays_data();
    void sameFilesBothWays();
};

void TestWindowAndCli::sameFilesBothWays_data()
{
    QTest::addColumn<int>("preset");
    QTest::addColumn<int>("suffixStyle");
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("listAndSpread");
    QTest::newRow("first preset, -1, JPG") << 0 << 0 << 0 << false;
    QTest::newRow("third preset, -0001, PNG") << 2 << 1 << 1 << false;
    QTest::newRow("first preset, -a, TIF") << 0 << 2 << 2 << false;
    QTest::newRow("third preset, -1, TGA") << 2 << 0 << 3 << false;
    QTest::newRow("third preset, List and Spread") << 2 << 0 << 1 << true;
}

void TestWindowAndCli::sameFilesBothWays()
{
    QFETCH(int, preset);
    QFETCH(int, suffixStyle);
    QFETCH(int, format);
    QFETCH(bool, listAndSpread);

    std::unique_ptr<QTemporaryDir> dir;
    const QString windowOut = freshBatchFolder(dir);
    QVERIFY(!windowOut.isEmpty());
    const QString cliOut = dir->filePath("cli");
    QVERIFY(QDir().mkpath(cliOut));

    QSettings settings;
    settings.setValue("TOOLPATH", demoRenderPath());
    settings.setValue("OUTPATH", windowOut);
    settings.setValue("FILTERPATH", fixturePath("batch/three_presets.kvxml"));
    settings.sync();
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    QCOMPARE(c.filterSession().records().size(), size_t(5));
    // A Sweep, two Randoms, a Toggle and the Variations record.
    c.filterSession().records()[0].active = 1;
    c.filterSession().records()[0].popState = Sweep;
    c.filterSession().records()[1].active = 1;
    c.filterSession().records()[2].active = 1;
    c.filterSession().records()[3].active = 1;
    c.filterSession().records()[3].popState = Sweep;
    if (listAndSpread) {
        // A List, two Spreads, a check box's List and the Variations record.
        c.filterSession().records()[0].popState = List;
        c.filterSession().records()[0].listText = QStringLiteral("0.9, 0.1 0.5");
        c.filterSession().records()[1].popState = Spread;
        c.filterSession().records()[2].popState = Spread;
        c.filterSession().records()[3].popState = List;
        c.filterSession().records()[3].listText = QStringLiteral("0 1 1");
    }
    child<QComboBox>(c, "mPresetsPopup")->setCurrentIndex(preset);
    child<QComboBox>(c, "mFileNameSuffixPopup")->setCurrentIndex(suffixStyle);
    c.options().suffixStyleChanged();
    child<QComboBox>(c, "mFileTypePopup")->setCurrentIndex(format);
    child<QLineEdit>(c, "mFrameCountField")->setText("3");
    child<QLineEdit>(c, "mWidthField")->setText("24");
    child<QLineEdit>(c, "mHeightField")->setText("16");
    child<QCheckBox>(c, "mOS_Cleanup")->setChecked(false);
    child<QComboBox>(c, "mSeedModePopup")->setCurrentIndex(OptionsPanel::kFixedSeed);
    c.options().seedModeChanged();
    child<QLineEdit>(c, "mSeedField")->setText("1234");

    const QString setupPath = dir->filePath("batch.kvbatch");
    writeTestFile(setupPath, setupFileBytes(c.setupFromWindow(), dir->path()));

    c.batchRun().startBatch();
    QTRY_VERIFY_WITH_TIMEOUT(!c.batchRun().sheet()->isVisible(), kRunTimeoutMs);
    QCOMPARE(desktop.alerts, QList<RecordedAlert>());

    QProcess cli;
    cli.setProcessChannelMode(QProcess::MergedChannels);
    cli.start(QStringLiteral(KVBATCH_CLI), {"run", setupPath, "--out", cliOut});
    QVERIFY(cli.waitForFinished(kRunTimeoutMs));
    const QByteArray said = cli.readAll();
    QVERIFY2(cli.exitStatus() == QProcess::NormalExit && cli.exitCode() == 0, said.constData());

    const auto fromWindow = filesIn(windowOut);
    const auto fromCli = filesIn(cliOut);
    QCOMPARE(fromWindow.keys(), fromCli.keys());
    for (auto file = fromWindow.cbegin(); file != fromWindow.cend(); ++file)
        QVERIFY2(file.value() == fromCli.value(file.key()), qPrintable(file.key()));
    // Three images, three run files, the control file, the log, the manifest
    // and its setup.
    QCOMPARE(fromWindow.size(), 10);
    QVERIFY(fromWindow.contains(kManifestSetupFileName));
    if (listAndSpread) {
        const QByteArray manifest = fromWindow.value(QStringLiteral("kvbatch_manifest.csv"));
        QVERIFY2(manifest.contains(",0.900,") && manifest.contains(",0.100,") && manifest.contains(",0.500,"),
                 manifest.constData());
        QVERIFY(fromWindow.value(kManifestSetupFileName).contains("\"Spread\""));
    }
}

QTEST_MAIN(TestWindowAndCli)
#include "test_window_and_cli.moc"
