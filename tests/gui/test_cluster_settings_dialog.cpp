// The cluster settings dialog: every setting comes back as it was given,
// and the extra arguments are shown split before use, a line that does not
// split keeping OK disabled.

#include "window/cluster/cluster_settings_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

namespace {

// Drives a real ClusterSettingsDialog, either through setSettings() or by setting its widgets, and
// compares what it then reports or shows with expected values. Widgets are reached by object name
// through field(), so each name passed has to match one in the dialog; a name that is not found
// ends the whole run through qFatal(). Each test function makes its own dialog, so no state passes
// from one test or data row to the next.
template <typename T>
T* field(const QDialog& dialog, const char* name)
{
    T* found = dialog.findChild<T*>(QLatin1String(name));
    if (!found)
        qFatal("the dialog has no %s", name);
    return found;
}

}  // namespace

class TestClusterSettingsDialog : public QObject {
    Q_OBJECT

private slots:
    void settingsComeBackAsGiven()
    {
        ClusterSettings given;
        given.renderOn = RenderOn::Slurm;
        given.partition = QStringLiteral("gpu");
        given.framesPerTask = 25;
        given.maxRunning = 8;
        given.timeLimit = QStringLiteral("1:00:00");
        given.cpusPerTask = 4;
        given.memory = QStringLiteral("2G");
        given.account = QStringLiteral("lab");
        given.qos = QStringLiteral("short");
        given.extraArguments = QStringLiteral("--comment='a b'");
        ClusterSettingsDialog dialog;
        dialog.setSettings(given);
        QVERIFY(dialog.settings() == given);
        field<QSpinBox>(dialog, "mFramesPerTaskField")->setValue(3);
        // The blanks around the name are part of the test: settings() has to give back "main"
        // without them.
        field<QLineEdit>(dialog, "mPartitionField")->setText(QStringLiteral(" main "));
        given.framesPerTask = 3;
        given.partition = QStringLiteral("main");
        QVERIFY(dialog.settings() == given);
    }

    void extraArgumentsShownSplit_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("usable");
        QTest::newRow("none") << QString() << QString() << true;
        // The brackets mark where one argument ends: the quotes are gone, yet "two words" stays
        // inside the first pair as part of a single argument.
        QTest::newRow("quoted words") << QStringLiteral("--comment='two words' --nice=5")
                                      << QStringLiteral("sbatch gets: [--comment=two words] [--nice=5]") << true;
        QTest::newRow("unclosed quote") << QStringLiteral("--comment=\"x")
                                        << QStringLiteral("Cannot be used: a double quote is not closed.") << false;
    }

    void extraArgumentsShownSplit()
    {
        QFETCH(QString, line);
        QFETCH(QString, shown);
        QFETCH(bool, usable);
        ClusterSettingsDialog dialog;
        field<QLineEdit>(dialog, "mExtraArgumentsField")->setText(line);
        // The label is read straight after setText(), with no event loop in between, so the dialog
        // has to update it at once.
        QCOMPARE(field<QLabel>(dialog, "mExtraArgumentsView")->text(), shown);
        QCOMPARE(field<QDialogButtonBox>(dialog, "mButtons")->button(QDialogButtonBox::Ok)->isEnabled(), usable);
    }
};

QTEST_MAIN(TestClusterSettingsDialog)
#include "test_cluster_settings_dialog.moc"
