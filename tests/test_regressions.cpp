// Filter files that once made kvbatch go wrong, each kept under
// tests/fixtures/regression/ with what must hold for it now.

#include "window/batch_controller.h"
#include "support/batch_window.h"
#include "support/recording_desktop.h"
#include "support/test_environment.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

class TestRegressions : public QObject {
    Q_OBJECT

private slots:
    void init() { resetSettings(); }

    // Each of these is no XML, though pugixml takes it, and what it made of
    // them went wrong in the run files. The load refuses them, and what was
    // loaded before stays.
    // - An element with two attributes of one name: the preset's second
    //   value stood before the one kvbatch wrote for the frame, so a reader
    //   saw the same value in every frame.
    // - A character reference past U+10FFFF (as the batch fuzzer found it):
    //   it was copied into every run file as bytes that are not UTF-8.
    void refusedAtLoad_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");

        QTest::newRow("control value twice")
            << "repeated_value_attribute.kvxml"
            << "XML doc parse error:attribute \"value\" appears twice at line 13, column 29";
        QTest::newRow("variation twice")
            << "repeated_variation_attribute.kvxml"
            << "XML doc parse error:attribute \"variation\" appears twice at line 11, column 8";
        // As the batch fuzzer found it: the declaration went into every run file.
        QTest::newRow("declaration encoding twice")
            << "repeated_declaration_attribute.kvxml"
            << "XML doc parse error:attribute \"encoding\" appears twice at line 1, column 3";
        QTest::newRow("reference beyond Unicode")
            << "reference_beyond_unicode.kvxml"
            << "XML doc parse error:a character reference to a character XML does not allow at line 15, column 34";
    }
    void refusedAtLoad()
    {
        QFETCH(QString, file);
        QFETCH(QString, message);

        QTemporaryDir out;
        RecordingDesktop desktop;
        const std::unique_ptr<BatchController> window = startBatchWindow(desktop, demoRenderPath(), out.path());
        BatchController& c = *window;
        QVERIFY(c.mFilterDoc);
        const size_t records = c.mControlsArray.size();
        const QString info = c.ui.mFilterInfoField->text();
        desktop.clear();

        c.mFilterPath = fixturePath("regression/" + file);
        c.loadFilterXML();
        QCOMPARE(desktop.alerts.size(), 1);
        QCOMPARE(desktop.alerts.first().title, QString("Error:"));
        QCOMPARE(desktop.alerts.first().message, message);
        QVERIFY(!c.mFilterDoc);
        QCOMPARE(c.mControlsArray.size(), records);
        QCOMPARE(c.ui.mFilterInfoField->text(), info);
        QCOMPARE(c.ui.mPresetsPopup->count(), 2);

        desktop.clear();
        c.startBatch();
        QCOMPARE(desktop.alerts, (QList<RecordedAlert>{{"Error:", "No filter choosen"}}));
        QVERIFY(QDir(out.path()).isEmpty());
    }
};

QTEST_MAIN(TestRegressions)
#include "test_regressions.moc"
