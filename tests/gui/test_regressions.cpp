// Filter files that once made kvbatch go wrong, each kept under
// tests/fixtures/regression/ with what must hold for it now.

#include "support/batch_window.h"
#include "support/recording_desktop.h"
#include "support/test_environment.h"
#include "support/window_children.h"
#include "window/main_window/main_window.h"

#include "core/batch/batch_writer.h"
#include "core/platform/xml_document.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <cstring>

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
        // Written back as "&#1;", which XML 1.0 forbids: every run file
        // would be refused by a strict reader.
        QTest::newRow("raw control character")
            << "raw_control_character.kvxml"
            << "XML doc parse error:a character XML does not allow at line 6, column 27";
        // The check of references once ran for UTF-8 files only, and NUL cut
        // the text short.
        QTest::newRow("reference to NUL in a UTF-16 file")
            << "utf16_reference_to_nul.kvxml"
            << "XML doc parse error:a character reference to a character XML does not allow at line 13, column 27";
        // Neither expanded nor kept: the run files said "&amp;brand;".
        QTest::newRow("internal entity")
            << "internal_entity.kvxml"
            << "XML doc parse error:a reference to the entity \"brand\", which kvbatch does not expand, at line 9, "
               "column 23";
    }
    void refusedAtLoad()
    {
        QFETCH(QString, file);
        QFETCH(QString, message);

        QTemporaryDir out;
        RecordingDesktop desktop;
        const std::unique_ptr<MainWindow> window = startBatchWindow(desktop, demoRenderPath(), out.path());
        MainWindow& c = *window;
        QVERIFY(c.filterSession().document());
        const size_t records = c.filterSession().records().size();
        desktop.clear();

        c.filterSession().setPath(fixturePath("regression/" + file));
        c.filterSession().load();
        QCOMPARE(desktop.alerts.size(), 1);
        QCOMPARE(desktop.alerts.first().title, QString("Error:"));
        // The loader's message, then the file it was about.
        QCOMPARE(desktop.alerts.first().message,
                 message + QStringLiteral("\n\n%1 could not be loaded.").arg(*c.filterSession().path()));
        QVERIFY(!c.filterSession().document());
        QCOMPARE(c.filterSession().records().size(), records);
        QCOMPARE(child<ElidingLabel>(c, "mFilterInfoField")->text(), file + QStringLiteral(" could not be loaded"));
        QCOMPARE(child<QComboBox>(c, "mPresetsPopup")->count(), 2);

        desktop.clear();
        c.batchRun().startBatch();
        QCOMPARE(desktop.alerts, (QList<RecordedAlert>{
                                     {"Error:", "The filter " + *c.filterSession().path() + " could not be loaded."}}));
        QVERIFY(QDir(out.path()).isEmpty());
    }

    // Filters that load, and once made run files no strict reader takes, or
    // run files without the frame's values.
    // - Saved as UTF-16: the run files are UTF-8 and kept the declaration
    //   encoding="UTF-16".
    // - A comment as the first child of Presets was "Preset 0": every run
    //   file had an empty DefaultPreset, and a second Presets gave the menu.
    void batchIsWellFormed_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("UTF-16 with its declaration") << "utf16_declaration.kvxml";
        QTest::newRow("comment before the presets, Presets twice") << "comment_before_presets.kvxml";
    }
    void batchIsWellFormed()
    {
        QFETCH(QString, file);

        QTemporaryDir out;
        RecordingDesktop desktop;
        const std::unique_ptr<MainWindow> window = startBatchWindow(desktop, demoRenderPath(), out.path());
        MainWindow& c = *window;
        c.filterSession().setPath(fixturePath("regression/" + file));
        c.filterSession().load();
        QCOMPARE(desktop.alerts, {});
        QCOMPARE(child<QComboBox>(c, "mPresetsPopup")->count(), 2);
        for (ControlRecord& record : c.filterSession().records()) {
            record.active = 1;
            record.popState = Sweep;
        }
        child<QComboBox>(c, "mPresetsPopup")->setCurrentIndex(0);
        child<QCheckBox>(c, "mOS_Manifest")->setChecked(true);
        BatchSetup setup = c.setupFromWindow();
        setup.cleanup = false;
        const BatchFiles files = writeBatch(setup, ::random);
        QVERIFY(files.ok());

        for (const QString& path : files.filesToRemove) {
            QXmlStreamReader reader(readTestFile(path));
            while (!reader.atEnd())
                reader.readNext();
            QVERIFY2(!reader.hasError(), qPrintable(path + ": " + reader.errorString()));
        }
        // Frame 0 of the first preset, "Calm", with the frame's values.
        const XmlParseResult run = parseXml(readTestFile(files.filesToRemove.first()));
        QVERIFY2(run.document, qPrintable(run.error));
        const QByteArray bytes = readTestFile(files.filesToRemove.first());
        QVERIFY(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
        const pugi::xml_node preset = run.document->document_element().child("Presets").child("DefaultPreset");
        const pugi::xml_attribute rings =
            preset.child("Controls").find_child_by_attribute("id", "rings").child("Value").attribute("value");
        QVERIFY(rings);
        QVERIFY(std::strcmp(rings.value(), "5") != 0);
        const pugi::xml_attribute variation = preset.child("Settings").attribute("variation");
        QVERIFY(variation);
        QVERIFY(std::strcmp(variation.value(), "7") != 0);
    }
};

QTEST_MAIN(TestRegressions)
#include "test_regressions.moc"
