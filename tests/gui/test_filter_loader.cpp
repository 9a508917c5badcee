// Reading a filter file into the controls list, the preset menu, the filter's
// name and author and the info line; the preset menu's check; and what every
// kind of bad file leaves behind.

#include "core/batch/batch_writer.h"
#include "core/filter/filter_file.h"
#include "core/filter/filter_loader.h"
#include "core/filter/filter_nodes.h"
#include "core/platform/xml_document.h"
#include "support/recording_desktop.h"
#include "support/test_environment.h"
#include "window/batch_controller.h"
#include "window/editing/parameter_table_model.h"
#include "window/sheet/progress_sheet.h"

#include <QComboBox>
#include <QFileInfo>
#include <QListView>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The record of the one control element in `xml`, read as the loader does.
std::optional<ControlRecord> recordOf(const QByteArray& xml)
{
    const XmlParseResult parsed = parseXml(xml);
    if (!parsed.document)
        qFatal("test input does not parse: %s", qPrintable(parsed.error));
    return controlRecordFromNode(parsed.document->document_element());
}

QStringList menuEntries(const QComboBox* popup)
{
    QStringList entries;
    for (int i = 0; i < popup->count(); ++i)
        entries << popup->itemText(i);
    return entries;
}

QStringList idsOf(const std::vector<ControlRecord>& records)
{
    QStringList ids;
    for (const ControlRecord& record : records)
        ids << record.controlId;
    return ids;
}

// `count` control elements, the four kinds in turn.
QByteArray controlElements(int count)
{
    static const char* const kinds[] = {"SliderControl", "IntSliderControl", "AngleControl", "CheckboxControl"};
    QByteArray bytes;
    for (int i = 0; i < count; ++i) {
        const char* kind = kinds[i % 4];
        bytes += QByteArray("<") + kind + " id=\"c" + QByteArray::number(i) + "\"><Name value-en=\"Control "
                 + QByteArray::number(i) + "\"/></" + kind + ">\n";
    }
    return bytes;
}

// A filter of `count` controls, the four kinds in turn.
QByteArray manyControls(int count)
{
    return "<Filter><Components>\n" + controlElements(count)
           + "</Components><Presets><P/></Presets><Information name-en=\"Many\" author=\"Generator\"/></Filter>";
}

// A filter past a megabyte, the size from which its controls are read while
// the parser's last checks walk the tree: `components`, then presets that
// make up the rest, `lastPreset` at their end, and the filter's name.
QByteArray largeFilter(const QByteArray& components, const QByteArray& lastPreset = "<P/>",
                       const QByteArray& root = "Filter")
{
    return "<" + root + ">\n<Components>\n" + components + "</Components>\n<Presets>\n"
           + QByteArray("<P><Value id=\"c1\" value=\"1\"/></P>\n").repeated(40 * 1024) + lastPreset
           + "\n</Presets>\n<Information name-en=\"Large\" author=\"Generator\"/>\n</" + root + ">\n";
}

// "line L, column C" of the first `marker` in `bytes`, counted here.
QString positionOf(const QByteArray& bytes, const QByteArray& marker)
{
    const qsizetype at = bytes.indexOf(marker);
    const qsizetype lineStart = bytes.lastIndexOf('\n', at - 1) + 1;
    return QStringLiteral("line %1, column %2").arg(bytes.left(at).count('\n') + 1).arg(at - lineStart + 1);
}

QByteArray deepInside(const QByteArray& head, int levels, const QByteArray& tail)
{
    QByteArray bytes = head;
    bytes.reserve(head.size() + levels * 7 + tail.size());
    for (int i = 0; i < levels; ++i)
        bytes += "<a>";
    for (int i = 0; i < levels; ++i)
        bytes += "</a>";
    return bytes + tail;
}

void load(BatchController& c, const QString& path)
{
    c.mFilterPath = path;
    c.loadFilterXML();
}

enum class Doc { None, Loaded };

}  // namespace

class TestFilterLoader : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void controlRecordFromElement_data();
    void controlRecordFromElement();
    void controlsListKeepsFileOrder();
    void largeFilterGivesTheSameControls();
    void largeFilterTakesTheComponentsThatCount_data();
    void largeFilterTakesTheComponentsThatCount();
    void largeFileReadsAsPugixmlReadsIt_data();
    void largeFileReadsAsPugixmlReadsIt();
    void presetCountCountsElements_data();
    void presetCountCountsElements();
    void infoLine_data();
    void infoLine();
    void elidedText_data();
    void elidedText();

    void loadsExampleIntoWindow();
    void loadPassesOverWhatItDoesNotKnow();
    void everyComponentsReplacesTheList();
    void nameAndAuthorShowAsWritten();
    void reloadGivesFreshRecords();
    void badFileKeepsEarlierFilter_data();
    void badFileKeepsEarlierFilter();
    void partialFilterKeepsWhatItDoesNotSupply_data();
    void partialFilterKeepsWhatItDoesNotSupply();
    void presetChoiceBeyondCount_data();
    void presetChoiceBeyondCount();
    void presetChoiceFromTheMenu();
    void presetMenuNamesThePresets_data();
    void presetMenuNamesThePresets();
    void presetMenuOfMillionsOffersEveryPreset();
    void presetMenuIsRebuiltOnlyWhenItChanges_data();
    void presetMenuIsRebuiltOnlyWhenItChanges();
    void longNameIsBoundedInTheInfoLine();
    void allocationFailureIsTheLoadsAlert();

private:
    QTemporaryDir mDir;
};

void TestFilterLoader::initTestCase()
{
    resetSettings();
    QVERIFY(mDir.isValid());
}

void TestFilterLoader::controlRecordFromElement_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<bool>("made");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");    // "-" for none
    QTest::addColumn<QString>("range");   // start/min/max in their own form
    QTest::addColumn<int>("controlMax");  // -1 for none

    QTest::newRow("slider") << QByteArray("<SliderControl id=\"s\"><Name value-en=\"Gain\"/></SliderControl>") << true
                            << int(Slider) << "Gain"
                            << "0/0/1" << -1;
    QTest::newRow("angle") << QByteArray("<AngleControl id=\"a\"><Name value-en=\"Turn\"/></AngleControl>") << true
                           << int(Angle) << "Turn"
                           << "0/0/360" << -1;
    QTest::newRow("checkbox") << QByteArray("<CheckboxControl id=\"c\"/>") << true << int(Checkbox) << "-"
                              << "0/0/1" << -1;
    QTest::newRow("int slider, no RangeMax")
        << QByteArray("<IntSliderControl id=\"i\"/>") << true << int(IntSlider) << "-"
        << "1/1/1000" << -1;
    QTest::newRow("RangeMax 250")
        << QByteArray("<IntSliderControl id=\"i\"><RangeMax value=\"250\"/></IntSliderControl>") << true
        << int(IntSlider) << "-"
        << "1/1/250" << 250;
    QTest::newRow("RangeMax 42abc")
        << QByteArray("<IntSliderControl id=\"i\"><RangeMax value=\"42abc\"/></IntSliderControl>") << true
        << int(IntSlider) << "-"
        << "1/1/42" << 42;
    QTest::newRow("RangeMax abc")
        << QByteArray("<IntSliderControl id=\"i\"><RangeMax value=\"abc\"/></IntSliderControl>") << true
        << int(IntSlider) << "-"
        << "1/1/0" << 0;
    QTest::newRow("RangeMax without value")
        << QByteArray("<IntSliderControl id=\"i\"><RangeMax/></IntSliderControl>") << true << int(IntSlider) << "-"
        << "1/1/0" << 0;
    QTest::newRow("RangeMax beyond 32 bits")
        << QByteArray("<IntSliderControl id=\"i\"><RangeMax value=\" 99999999999\"/></IntSliderControl>") << true
        << int(IntSlider) << "-"
        << "1/1/2147483647" << 2147483647;
    QTest::newRow("last RangeMax counts") << QByteArray(
        "<IntSliderControl id=\"i\"><RangeMax value=\"5\"/><Other/><RangeMax value=\"9\"/></IntSliderControl>")
                                          << true << int(IntSlider) << "-"
                                          << "1/1/9" << 9;
    QTest::newRow("RangeMax only for an int slider")
        << QByteArray("<SliderControl id=\"s\"><RangeMax value=\"9\"/></SliderControl>") << true << int(Slider) << "-"
        << "0/0/1" << -1;
    QTest::newRow("last usable Name counts") << QByteArray(
        "<SliderControl id=\"s\"><Name value-en=\"One\"/><Name value-en=\"Two\"/><Name lang=\"fr\"/>"
        "</SliderControl>") << true << int(Slider)
                                             << "Two"
                                             << "0/0/1" << -1;
    QTest::newRow("Name without value-en")
        << QByteArray("<SliderControl id=\"s\"><Name value-fr=\"Gain\"/></SliderControl>") << true << int(Slider) << "-"
        << "0/0/1" << -1;
    QTest::newRow("Name in a comment is none")
        << QByteArray("<SliderControl id=\"s\"><!-- <Name value-en=\"Hidden\"/> --></SliderControl>") << true
        << int(Slider) << "-"
        << "0/0/1" << -1;
    QTest::newRow("empty name") << QByteArray("<SliderControl id=\"s\"><Name value-en=\"\"/></SliderControl>") << true
                                << int(Slider) << ""
                                << "0/0/1" << -1;
    QTest::newRow("empty id is an id") << QByteArray("<AngleControl id=\"\"/>") << true << int(Angle) << "-"
                                       << "0/0/360" << -1;
    QTest::newRow("no id") << QByteArray("<SliderControl><Name value-en=\"Gain\"/></SliderControl>") << false << 0
                           << "-"
                           << "" << -1;
    QTest::newRow("other element") << QByteArray("<GradientControl id=\"g\"/>") << false << 0 << "-"
                                   << "" << -1;
    QTest::newRow("name in lower case") << QByteArray("<slidercontrol id=\"s\"/>") << false << 0 << "-"
                                        << "" << -1;
}

void TestFilterLoader::controlRecordFromElement()
{
    QFETCH(QByteArray, xml);
    QFETCH(bool, made);
    QFETCH(int, type);
    QFETCH(QString, name);
    QFETCH(QString, range);
    QFETCH(int, controlMax);

    const std::optional<ControlRecord> record = recordOf(xml);
    QCOMPARE(record.has_value(), made);
    if (!made)
        return;
    QCOMPARE(record->controlType, type);
    QCOMPARE(record->controlId, QString::fromUtf8(parseXml(xml).document->document_element().attribute("id").value()));
    QCOMPARE(record->controlName.value_or(QStringLiteral("-")), name);
    QCOMPARE(QStringList({numberText(record->startValue), numberText(record->minValue), numberText(record->maxValue)})
                 .join(u'/'),
             range);
    // The kind of the range values follows the control type.
    const bool doubles = type == Slider || type == Angle;
    QCOMPARE(std::holds_alternative<double>(record->startValue), doubles);
    QCOMPARE(std::holds_alternative<double>(record->minValue), doubles);
    QCOMPARE(std::holds_alternative<double>(record->maxValue), doubles);
    QCOMPARE(record->controlMax.value_or(-1), controlMax);
    QCOMPARE(record->isActive(), false);
    QCOMPARE(record->popState, int(Random));
}

void TestFilterLoader::controlsListKeepsFileOrder()
{
    const XmlParseResult parsed = parseXml(readTestFile(fixturePath(QStringLiteral("filter/mixed_components.kvxml"))));
    QVERIFY2(parsed.document, qPrintable(parsed.error));
    const pugi::xml_node components = parsed.document->document_element().child("Components");
    const std::vector<ControlRecord> records = controlsFromComponents(components);
    QCOMPARE(idsOf(records), (QStringList{"gain", "steps", kVariationsId}));
    QCOMPARE(records[1].maxValue, Number(1000));
    QVERIFY(!records[1].controlMax);
    const ControlRecord& variations = records.back();
    QCOMPARE(variations.controlType, int(Variation));
    QVERIFY(variations.isActive());
    QCOMPARE(variations.controlName, std::optional<QString>(QStringLiteral("Variations")));

    const XmlParseResult empty = parseXml("<Components>\n  <!-- none yet -->\n</Components>");
    QCOMPARE(idsOf(controlsFromComponents(empty.document->document_element())), QStringList{kVariationsId});
}

// A large filter's controls are read beside the parser's last checks: they
// are the ones a small filter with the same Components gives, and a large
// filter that fails a check after them gives none.
void TestFilterLoader::largeFilterGivesTheSameControls()
{
    // Each kind, names and ranges, an unknown control and one without an id.
    const char* const kinds[] = {
        "<SliderControl id=\"s#\"><Name value-en=\"Slider #\"/></SliderControl>\n",
        "<IntSliderControl id=\"i#\"><RangeMax value=\"#\"/></IntSliderControl>\n",
        "<AngleControl id=\"a#\"/>\n",
        "<CheckboxControl id=\"c#\"><Name value-en=\"x\"/><Name value-en=\"Box\"/></CheckboxControl>\n",
        "<GradientControl id=\"g#\"/>\n",
        "<SliderControl><Name value-en=\"no id\"/></SliderControl>\n",
    };
    QByteArray components;
    for (int i = 0; i < 3000; ++i)
        components += QByteArray(kinds[i % 6]).replace('#', QByteArray::number(i));
    const QString small = mDir.filePath(QStringLiteral("small-controls.kvxml"));
    writeTestFile(small, "<Filter><Components>\n" + components + "</Components></Filter>");
    const LoadedFilter expected = loadFilter(small);
    QVERIFY(!expected.error);
    QVERIFY(expected.controls);
    QCOMPARE(expected.controls->size(), size_t(2001));
    QCOMPARE(expected.controls->at(1).controlMax, std::optional<int32_t>(1));
    QCOMPARE(expected.controls->at(3).controlName, std::optional<QString>(QStringLiteral("Box")));

    const QString large = mDir.filePath(QStringLiteral("large-controls.kvxml"));
    const QByteArray bytes = largeFilter(components);
    QVERIFY(bytes.size() > 1024 * 1024);
    writeTestFile(large, bytes);
    const LoadedFilter loaded = loadFilter(large);
    QVERIFY2(!loaded.error, qPrintable(loaded.error ? loaded.error->message : QString()));
    QVERIFY(loaded.document);
    QVERIFY(loaded.controls);
    QVERIFY(*loaded.controls == *expected.controls);
    QCOMPARE(loaded.name, std::optional<QString>(QStringLiteral("Large")));
    QCOMPARE(loaded.author, std::optional<QString>(QStringLiteral("Generator")));
    QCOMPARE(loaded.presetCount, std::optional<int32_t>(40 * 1024 + 1));
    QCOMPARE(loaded.hash.text(), contentHash(bytes));

    const QString failing = mDir.filePath(QStringLiteral("large-failing.kvxml"));
    const QByteArray failingBytes = largeFilter(components, "<P a=\"1\" a=\"2\"/>");
    writeTestFile(failing, failingBytes);
    const LoadedFilter refused = loadFilter(failing);
    QVERIFY(refused.error);
    QCOMPARE(refused.error->message, QStringLiteral("XML doc parse error:attribute \"a\" appears twice at ")
                                         + positionOf(failingBytes, "P a="));
    QVERIFY(!refused.document);
    QVERIFY(!refused.controls);
    QVERIFY(!refused.presetCount);
    QVERIFY(!refused.hasInformation);
    QVERIFY(!refused.name);
}

// A large filter's Components is read from its own bytes beside the parse
// when it can be found by its text. Whatever else looks like it, the
// controls are those of the root's last Components, as a small filter's.
void TestFilterLoader::largeFilterTakesTheComponentsThatCount_data()
{
    QTest::addColumn<QByteArray>("declaration");
    QTest::addColumn<QByteArray>("before");      // the root's children before the Components
    QTest::addColumn<QByteArray>("components");  // "" for none

    const QByteArray plain = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const QByteArray components =
        "<Components>\n<SliderControl id=\"s\"><Name value-en=\"Gain\"/></SliderControl>\n"
        "<CheckboxControl id=\"c\"/>\n</Components>";
    QTest::newRow("one Components") << plain << QByteArray() << components;
    QTest::newRow("one in a comment before")
        << plain << QByteArray("<!-- <Components><AngleControl id=\"old\"/></Components> -->\n") << components;
    QTest::newRow("an earlier one") << plain << QByteArray("<Components><AngleControl id=\"first\"/></Components>\n")
                                    << components;
    QTest::newRow("one inside another element before")
        << plain << QByteArray("<Old><Components><AngleControl id=\"old\"/></Components></Old>\n") << components;
    QTest::newRow("its end tag with white space")
        << plain << QByteArray() << QByteArray(components).replace("</Components>", "</Components >");
    QTest::newRow("empty") << plain << QByteArray() << QByteArray("<Components/>");
    QTest::newRow("none but one in a comment")
        << plain << QByteArray("<!-- <Components><AngleControl id=\"old\"/></Components> -->\n") << QByteArray();
    // pugixml reads such a file's bytes as Latin-1, and so must the copy.
    QTest::newRow("declared Latin-1") << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n") << QByteArray()
                                      << QByteArray(components).replace("Gain", "Verst\xC3\xA4rkung");
}

void TestFilterLoader::largeFilterTakesTheComponentsThatCount()
{
    QFETCH(QByteArray, declaration);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, components);
    const auto filter = [&](int presets) {
        return declaration + "<Filter>\n" + before + components + "\n<Presets>\n"
               + QByteArray("<P><Value id=\"s\" value=\"1\"/></P>\n").repeated(presets) + "</Presets>\n</Filter>\n";
    };
    const QString small = mDir.filePath(QStringLiteral("small-counted.kvxml"));
    writeTestFile(small, filter(1));
    const LoadedFilter expected = loadFilter(small);
    QVERIFY2(!expected.error, qPrintable(expected.error ? expected.error->message : QString()));

    const QString large = mDir.filePath(QStringLiteral("large-counted.kvxml"));
    const QByteArray bytes = filter(40 * 1024);
    QVERIFY(bytes.size() > 1024 * 1024);
    writeTestFile(large, bytes);
    const LoadedFilter loaded = loadFilter(large);
    QVERIFY2(!loaded.error, qPrintable(loaded.error ? loaded.error->message : QString()));
    QCOMPARE(loaded.controls.has_value(), expected.controls.has_value());
    if (expected.controls) {
        QCOMPARE(idsOf(*loaded.controls), idsOf(*expected.controls));
        QVERIFY(*loaded.controls == *expected.controls);
    }
}

// A large file is parsed in place, from a copy made as it is read: the
// document is the one pugixml makes of the bytes by itself, and so is where
// a parse fails.
void TestFilterLoader::largeFileReadsAsPugixmlReadsIt_data()
{
    QTest::addColumn<QByteArray>("tail");  // after a megabyte of plain elements, before the root's end

    QTest::newRow("plain") << QByteArray("<e a=\"1\"/>\n");
    QTest::newRow("references in text and values")
        << QByteArray("<e a=\"x &amp; &#65;&#x42;\">&lt;tag&gt; &quot;q&quot; &apos;</e>\n");
    QTest::newRow("line ends and white space in values")
        << QByteArray("<e a=\"one\r\ntwo\tthree\">four\r\nfive\rsix</e>\r\n");
    QTest::newRow("comments, sections and instructions")
        << QByteArray("<!-- a <note> -->\n<e><![CDATA[<raw> & ]]></e>\n<?tool run fast?>\n");
}

void TestFilterLoader::largeFileReadsAsPugixmlReadsIt()
{
    QFETCH(QByteArray, tail);
    const QByteArray bytes = "<?xml version=\"1.0\"?>\n<Filter>\n" + QByteArray("  <p a=\"1\"/>\n").repeated(96 * 1024)
                             + tail + "</Filter>\n";
    QVERIFY(bytes.size() > 1024 * 1024);
    const QString path = mDir.filePath(QStringLiteral("in-place.kvxml"));
    writeTestFile(path, bytes);

    pugi::xml_document reference;
    QVERIFY(reference.load_buffer(bytes.constData(), size_t(bytes.size()),
                                  pugi::parse_default | pugi::parse_comments | pugi::parse_pi | pugi::parse_declaration
                                      | pugi::parse_doctype));
    const XmlParseResult read = readFilterFile(path);
    QVERIFY2(read.document, qPrintable(read.error));
    QCOMPARE(xmlBytes(*read.document), xmlBytes(reference));
    const XmlParseResult parsed = parseXml(bytes);
    QVERIFY2(parsed.document, qPrintable(parsed.error));
    QCOMPARE(xmlBytes(*parsed.document), xmlBytes(reference));

    // The same bytes cut short in the tail.
    const QByteArray cut = bytes.left(bytes.size() - qsizetype(std::strlen("</Filter>\n")) - 2);
    writeTestFile(path, cut);
    pugi::xml_document cutReference;
    const pugi::xml_parse_result expected = cutReference.load_buffer(cut.constData(), size_t(cut.size()));
    QVERIFY(!expected);
    const XmlParseResult failed = readFilterFile(path);
    QVERIFY(!failed.document);
    QCOMPARE(failed.error,
             QStringLiteral("%1 at %2")
                 .arg(QString::fromUtf8(expected.description()), textPosition(cut, qsizetype(expected.offset))));
}

void TestFilterLoader::presetCountCountsElements_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<int>("count");
    QTest::newRow("three presets") << QByteArray("<Presets><A/><B/><C/></Presets>") << 3;
    QTest::newRow("empty") << QByteArray("<Presets/>") << 0;
    QTest::newRow("white space is no node") << QByteArray("<Presets>\n  <A/>\n  <B/>\n</Presets>") << 2;
    // As the run file writer counts them: a hand-edited filter's comment
    // shifts no preset.
    QTest::newRow("a comment is no preset") << QByteArray("<Presets><!-- old --><A/><!-- older --><B/></Presets>") << 2;
    QTest::newRow("nor is text") << QByteArray("<Presets>loose<A/>loose</Presets>") << 1;
    QTest::newRow("nor an instruction") << QByteArray("<Presets><?tool x?><A/></Presets>") << 1;
}

void TestFilterLoader::presetCountCountsElements()
{
    QFETCH(QByteArray, xml);
    QFETCH(int, count);
    const XmlParseResult parsed = parseXml(xml);
    QVERIFY2(parsed.document, qPrintable(parsed.error));
    QCOMPARE(presetCount(parsed.document->document_element()), count);
    QStringList titles;
    for (int i = 0; i < count; ++i)
        titles << QStringLiteral("Preset ") + QString::number(i);
    QCOMPARE(presetTitles(count), titles);
}

void TestFilterLoader::infoLine_data()
{
    QTest::addColumn<std::optional<QString>>("name");
    QTest::addColumn<std::optional<QString>>("author");
    QTest::addColumn<QString>("line");
    const std::optional<QString> none;
    QTest::newRow("both") << std::optional<QString>("Ripple") << std::optional<QString>("Ann") << "Ripple by:Ann";
    QTest::newRow("no author") << std::optional<QString>("Ripple") << none << "Ripple by:unknown";
    QTest::newRow("no name") << none << std::optional<QString>("Ann") << "Untitled by:Ann";
    QTest::newRow("empty texts stay empty") << std::optional<QString>("") << std::optional<QString>("") << " by:";
    QTest::newRow("placeholders in the name")
        << std::optional<QString>("%2 %1") << std::optional<QString>("x") << "%2 %1 by:x";
}

void TestFilterLoader::infoLine()
{
    QFETCH(std::optional<QString>, name);
    QFETCH(std::optional<QString>, author);
    QFETCH(QString, line);
    QCOMPARE(filterInfoLine(name, author), line);
}

void TestFilterLoader::elidedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("shown");
    QTest::newRow("short") << "Ripple by:Ann" << 200 << "Ripple by:Ann";
    QTest::newRow("at the limit") << "abcde" << 5 << "abcde";
    QTest::newRow("one past") << "abcdef" << 5 << QString::fromUtf8("abcd…");
    QTest::newRow("not inside a pair") << QString::fromUtf8("abc\U0001F600xyz") << 5 << QString::fromUtf8("abc…");
}

void TestFilterLoader::elidedText()
{
    QFETCH(QString, text);
    QFETCH(int, limit);
    QFETCH(QString, shown);
    QCOMPARE(::elidedText(text, limit), shown);
    QVERIFY(::elidedText(text, limit).size() <= limit);
}

void TestFilterLoader::loadsExampleIntoWindow()
{
    RecordingDesktop desktop;
    BatchController c(desktop);
    c.loadWindow();
    load(c, examplePath(QStringLiteral("ripple.kvxml")));

    QCOMPARE(desktop.alerts, {});
    QVERIFY(c.mFilterDoc);
    QCOMPARE(c.mFilterDoc->document_element().name(), "Filter");
    QVERIFY(c.mFilterDoc->document_element().child("Presets"));
    QCOMPARE(idsOf(c.mControlsArray), (QStringList{"amplitude", "rings", "phase", "blur", "invert", kVariationsId}));
    QCOMPARE(c.ui.mList->model()->rowCount(), 6);
    QCOMPARE(c.mControlsArray[1].controlMax, std::optional<int32_t>(40));
    QCOMPARE(c.mControlsArray[3].maxValue, Number(1000));
    QCOMPARE(c.mPresetCount, 3);
    QCOMPARE(menuEntries(c.ui.mPresetsPopup),
             (QStringList{"Preset 0: Gentle", "Preset 1: Storm", "Preset 2: Negative"}));
    QCOMPARE(c.ui.mPresetsPopup->currentIndex(), 0);
    QCOMPARE(c.mFilterName, std::optional<QString>("Ripple"));
    QCOMPARE(c.mAuthor, std::optional<QString>("kvbatch examples"));
    QCOMPARE(c.ui.mFilterInfoField->text(), QStringLiteral("Ripple by:kvbatch examples"));
}

void TestFilterLoader::loadPassesOverWhatItDoesNotKnow()
{
    RecordingDesktop desktop;
    BatchController c(desktop);
    c.loadWindow();
    load(c, fixturePath(QStringLiteral("filter/mixed_components.kvxml")));

    QCOMPARE(desktop.alerts, {});
    QCOMPARE(idsOf(c.mControlsArray), (QStringList{"gain", "steps", kVariationsId}));
    QCOMPARE(c.ui.mList->model()->rowCount(), 3);
    QCOMPARE(c.mPresetCount, 3);
    QCOMPARE(c.ui.mFilterInfoField->text(), QStringLiteral("Mixed by:Tester"));
    // The document keeps what the loader passed over, for the run files.
    QCOMPARE(c.mFilterDoc->document_element().child("Extra").attribute("note").value(), "passed over");
    QCOMPARE(c.mFilterDoc->document_element().child("Components").child("GradientControl").attribute("id").value(),
             "ramp");
}

void TestFilterLoader::everyComponentsReplacesTheList()
{
    RecordingDesktop desktop;
    BatchController c(desktop);
    c.loadWindow();
    QSignalSpy reloads(c.mTableModel, &QAbstractItemModel::dataChanged);
    load(c, fixturePath(QStringLiteral("filter/two_components.kvxml")));

    QCOMPARE(desktop.alerts, {});
    QCOMPARE(idsOf(c.mControlsArray), (QStringList{"third", kVariationsId}));
    QCOMPARE(c.ui.mList->model()->rowCount(), 2);
    // The table shows the list once, as the last Components element made it.
    QCOMPARE(reloads.count(), 1);
    QCOMPARE(c.ui.mFilterInfoField->text(), QStringLiteral("Twice by:unknown"));
}

void TestFilterLoader::nameAndAuthorShowAsWritten()
{
    RecordingDesktop desktop;
    BatchController c(desktop);
    c.loadWindow();
    const QString path = mDir.filePath(QStringLiteral("markup.kvxml"));
    writeTestFile(path,
                  "<Filter><Information name-en=\"&lt;b&gt;Bold&lt;/b&gt;\" author=\"&lt;i&gt;Ann\"/>"
                  "<Components/></Filter>");
    load(c, path);

    const QString info = QStringLiteral("<b>Bold</b> by:<i>Ann");
    QCOMPARE(c.ui.mFilterInfoField->text(), info);
    // A label would draw text like this as markup and hide the tags.
    QVERIFY(Qt::mightBeRichText(info));
    QCOMPARE(c.ui.mFilterInfoField->textFormat(), Qt::PlainText);
    QCOMPARE(c.mSheet->ui.mFilternameField->textFormat(), Qt::PlainText);
    QCOMPARE(c.mSheet->ui.mAuthorField->textFormat(), Qt::PlainText);
}

void TestFilterLoader::reloadGivesFreshRecords()
{
    RecordingDesktop desktop;
    BatchController c(desktop);
    c.loadWindow();
    load(c, examplePath(QStringLiteral("grain.kvxml")));
    QCOMPARE(c.mControlsArray.size(), size_t(4));
    c.mControlsArray[0].active = 1;
    c.mControlsArray[0].popState = Sweep;
    c.mControlsArray[0].startValue = 0.75;
    c.mControlsArray[3].active = 0;

    c.loadFilterXML();
    const ControlRecord fresh = makeControlRecord(Slider, QStringLiteral("strength"));
    QCOMPARE(c.mControlsArray[0].isActive(), false);
    QCOMPARE(c.mControlsArray[0].popState, int(Random));
    QCOMPARE(c.mControlsArray[0].startValue, fresh.startValue);
    QCOMPARE(c.mControlsArray[3].isActive(), true);
}

void TestFilterLoader::badFileKeepsEarlierFilter_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("path");     // empty: a file holding `bytes`
    QTest::addColumn<QString>("message");  // the alert's message starts so; empty: no alert
    QTest::addColumn<int>("doc");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("info");  // after a load that passes; one that fails names its file

    const QString parseError = QStringLiteral("XML doc parse error:");
    const QString ripple = QStringLiteral("Ripple by:kvbatch examples");
    const int none = int(Doc::None);
    const int loaded = int(Doc::Loaded);

    QTest::newRow("missing") << QByteArray() << "missing.kvxml" << parseError << none << 6 << ripple;
    QTest::newRow("folder") << QByteArray() << "a-folder" << parseError << none << 6 << ripple;
    QTest::newRow("pipe") << QByteArray() << "a-pipe" << parseError << none << 6 << ripple;
    QTest::newRow("device") << QByteArray() << "/dev/zero" << parseError << none << 6 << ripple;
    QTest::newRow("empty") << QByteArray() << "" << parseError << none << 6 << ripple;
    QTest::newRow("binary") << QByteArray("\x00\x01\x02\xfe\xff\x00<Filter/>", 15) << "" << parseError << none << 6
                            << ripple;
    QTest::newRow("not XML") << QByteArray("name = Ripple\nauthor = nobody\n") << "" << parseError << none << 6
                             << ripple;
    QTest::newRow("cut short") << QByteArray("<Filter><Components><SliderControl id=\"s\">") << "" << parseError << none
                               << 6 << ripple;
    QTest::newRow("not UTF-8") << QByteArray("<Filter><Information name-en=\"Caf\xe9\"/></Filter>") << ""
                               << parseError + "bytes that are not valid UTF-8 at line 1, column 34" << none << 6
                               << ripple;
    QTest::newRow("lower-case root") << readTestFile(fixturePath(QStringLiteral("filter/lower_case_root.kvxml"))) << ""
                                     << "Expected root=<Filter>, got <filter>, bailing out" << none << 6 << ripple;
    QTest::newRow("other root, deep") << deepInside("", 100000, "") << ""
                                      << "Expected root=<Filter>, got <a>, bailing out" << none << 6 << ripple;
    QTest::newRow("deep inside a control")
        << deepInside("<Filter><Components><SliderControl id=\"deep\">", 100000,
                      "</SliderControl></Components><Information name-en=\"Deep\" author=\"x\"/></Filter>")
        << ""
        << "" << loaded << 2 << "Deep by:x";
    QTest::newRow("10000 controls") << manyControls(10000) << ""
                                    << "" << loaded << 10001 << "Many by:Generator";
    // Past a megabyte the controls are read while the last checks run; what
    // a check then finds leaves the rows of the filter before.
    QTest::newRow("large") << largeFilter(controlElements(10)) << ""
                           << "" << loaded << 11 << "Large by:Generator";
    const QByteArray twice = largeFilter(controlElements(10), "<P a=\"1\" a=\"2\"/>");
    QTest::newRow("large, an attribute twice after the controls")
        << twice << "" << parseError + "attribute \"a\" appears twice at " + positionOf(twice, "P a=") << none << 6
        << ripple;
    const QByteArray control = largeFilter(controlElements(10), "<P a=\"\x02\"/>");
    QTest::newRow("large, a control character after the controls")
        << control << "" << parseError + "a character XML does not allow at " + positionOf(control, "\x02") << none << 6
        << ripple;
    QTest::newRow("large, other root") << largeFilter(controlElements(10), "<P/>", "Filters") << ""
                                       << "Expected root=<Filter>, got <Filters>, bailing out" << none << 6 << ripple;
    // Neither expanded (a bomb) nor kept (the run files would say
    // "&amp;b;"): refused, where it is used.
    QTest::newRow("entity declarations")
        << QByteArray(
               "<!DOCTYPE Filter [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
               "<!ENTITY f SYSTEM \"file:///etc/passwd\">]>\n"
               "<Filter><Information name-en=\"&b;&f;\" author=\"&lt;me&gt;\"/></Filter>")
        << "" << parseError + "a reference to the entity \"b\", which kvbatch does not expand, at line 2, column 31"
        << none << 6 << ripple;
    QTest::newRow("control character") << QByteArray("<Filter><Information name-en=\"a\x01b\"/></Filter>") << ""
                                       << parseError + "a character XML does not allow at line 1, column 32" << none
                                       << 6 << ripple;
    // A sparse file: nothing of it is read.
    QTest::newRow("larger than 1 GiB") << QByteArray() << "sparse" << parseError + "" << none << 6 << ripple;
}

void TestFilterLoader::badFileKeepsEarlierFilter()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, path);
    QFETCH(QString, message);
    QFETCH(int, doc);
    QFETCH(int, rows);
    QFETCH(QString, info);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (path.isEmpty()) {
        path = dir.filePath(QStringLiteral("input.kvxml"));
        writeTestFile(path, bytes);
    } else if (path == QLatin1String("a-folder")) {
        path = dir.filePath(path);
        QVERIFY(QDir().mkdir(path));
    } else if (path == QLatin1String("sparse")) {
        path = dir.filePath(QStringLiteral("huge.kvxml"));
        QFile huge(path);
        QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize((qint64(1) << 30) + 1));
        message += path + QStringLiteral(" is larger than 1 GiB");
    } else if (path == QLatin1String("a-pipe")) {
        path = dir.filePath(path);
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (!path.startsWith(u'/')) {
        path = dir.filePath(path);
    }

    RecordingDesktop desktop;
    BatchController c(desktop);
    c.loadWindow();
    load(c, examplePath(QStringLiteral("ripple.kvxml")));
    QCOMPARE(desktop.alerts, {});
    c.ui.mList->selectRow(2);

    load(c, path);

    if (message.isEmpty()) {
        QCOMPARE(desktop.alerts, {});
    } else {
        QCOMPARE(desktop.alerts.size(), 1);
        QCOMPARE(desktop.alerts[0].title, QStringLiteral("Error:"));
        QVERIFY2(desktop.alerts[0].message.startsWith(message), qPrintable(desktop.alerts[0].message));
        QVERIFY2(desktop.alerts[0].message.size() > QStringLiteral("XML doc parse error:").size(),
                 "the parser's description is missing");
        QCOMPARE(desktop.alertWindows[0], c.window());
        QCOMPARE(desktop.beeps, 1);
    }
    switch (Doc(doc)) {
    case Doc::None: QVERIFY(!c.mFilterDoc); break;
    case Doc::Loaded:
        QVERIFY(c.mFilterDoc);
        QCOMPARE(c.mFilterDoc->document_element().name(), "Filter");
        break;
    }
    QCOMPARE(int(c.mControlsArray.size()), rows);
    QCOMPARE(c.ui.mList->model()->rowCount(), rows);
    if (message.isEmpty()) {
        QCOMPARE(c.ui.mFilterInfoField->text(), info);
    } else {
        // The rows and presets of the filter before stay, but the info line
        // says the file did not load, and the alert names it.
        QCOMPARE(c.ui.mFilterInfoField->text(), QFileInfo(path).fileName() + QStringLiteral(" could not be loaded"));
        QVERIFY2(desktop.alerts[0].message.endsWith(QStringLiteral("\n\n%1 could not be loaded.").arg(path)),
                 qPrintable(desktop.alerts[0].message));
        QCOMPARE(c.windowTitle(), QStringLiteral("kvbatch"));
    }
    if (doc != int(Doc::Loaded)) {
        QCOMPARE(menuEntries(c.ui.mPresetsPopup),
                 (QStringList{"Preset 0: Gentle", "Preset 1: Storm", "Preset 2: Negative"}));
        QCOMPARE(c.mPresetCount, 3);
        QCOMPARE(c.mControlsArray[0].controlId, QStringLiteral("amplitude"));
        // A load does not touch the table's selection.
        QCOMPARE(c.selectedRow(), 2);
    }
}

void TestFilterLoader::partialFilterKeepsWhatItDoesNotSupply_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QStringList>("menu");
    QTest::addColumn<int>("selected");  // the menu entry selected afterwards
    QTest::addColumn<QString>("info");

    const QStringList rippleIds{"amplitude", "rings", "phase", "blur", "invert", kVariationsId};
    const QStringList fourPresets{"Preset 0: Gentle", "Preset 1: Storm", "Preset 2: Negative", "Preset 3"};

    QTest::newRow("nothing but the root")
        << QByteArray("<Filter/>") << rippleIds << fourPresets << 3 << "Ripple by:Ann";
    QTest::newRow("only components")
        << QByteArray("<Filter><Components><CheckboxControl id=\"x\"/></Components></Filter>")
        << QStringList{"x", kVariationsId} << fourPresets << 3 << "Ripple by:Ann";
    QTest::newRow("empty components") << QByteArray("<Filter><Components/></Filter>") << QStringList{kVariationsId}
                                      << fourPresets << 3 << "Ripple by:Ann";
    QTest::newRow("empty presets") << QByteArray("<Filter><Presets>\n</Presets></Filter>") << rippleIds << QStringList()
                                   << -1 << "Ripple by:Ann";
    QTest::newRow("name without author") << QByteArray("<Filter><Information name-en=\"Solo\"/></Filter>") << rippleIds
                                         << fourPresets << 3 << "Solo by:unknown";
    QTest::newRow("information without attributes")
        << QByteArray("<Filter><Information/></Filter>") << rippleIds << fourPresets << 3 << "Untitled by:unknown";
    QTest::newRow("last information counts")
        << QByteArray("<Filter><Information name-en=\"A\" author=\"B\"/><Information author=\"C\"/></Filter>")
        << rippleIds << fourPresets << 3 << "Untitled by:C";
    QTest::newRow("comments and lower-case names")
        << QByteArray("<Filter><!-- <Presets/> --><presets/><components/><information name-en=\"x\"/></Filter>")
        << rippleIds << fourPresets << 3 << "Ripple by:Ann";
    QTest::newRow("presets again") << QByteArray("<Filter><Presets><A/><B/></Presets></Filter>") << rippleIds
                                   << QStringList{"Preset 0", "Preset 1"} << 0 << "Ripple by:Ann";
    // The run files take the preset from the first Presets, by element.
    QTest::newRow("two Presets: the first counts")
        << QByteArray("<Filter><Presets><A/></Presets><Presets><B/><C/></Presets></Filter>") << rippleIds
        << QStringList{"Preset 0"} << 0 << "Ripple by:Ann";
    QTest::newRow("comments and text among the presets")
        << QByteArray("<Filter><Presets><!-- old -->loose<A/><!-- B was here --><C/></Presets></Filter>") << rippleIds
        << QStringList{"Preset 0", "Preset 1"} << 0 << "Ripple by:Ann";
}

void TestFilterLoader::partialFilterKeepsWhatItDoesNotSupply()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, ids);
    QFETCH(QStringList, menu);
    QFETCH(int, selected);
    QFETCH(QString, info);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The first filter: the ripple example with four presets and an author.
    QByteArray first = readTestFile(examplePath(QStringLiteral("ripple.kvxml")));
    first.replace("author=\"kvbatch examples\"", "author=\"Ann\"");
    first.replace("</Presets>", "<Preset/></Presets>");
    const QString firstPath = dir.filePath(QStringLiteral("first.kvxml"));
    const QString secondPath = dir.filePath(QStringLiteral("second.kvxml"));
    writeTestFile(firstPath, first);
    writeTestFile(secondPath, bytes);

    RecordingDesktop desktop;
    BatchController c(desktop);
    c.loadWindow();
    load(c, firstPath);
    QCOMPARE(c.mPresetCount, 4);
    c.ui.mPresetsPopup->setCurrentIndex(3);
    load(c, secondPath);

    QCOMPARE(desktop.alerts, {});
    QCOMPARE(idsOf(c.mControlsArray), ids);
    QCOMPARE(c.ui.mList->model()->rowCount(), ids.size());
    QCOMPARE(menuEntries(c.ui.mPresetsPopup), menu);
    QCOMPARE(c.mPresetCount, menu.size());
    QCOMPARE(c.ui.mPresetsPopup->currentIndex(), selected);
    QCOMPARE(c.ui.mFilterInfoField->text(), info);
    QVERIFY(c.mFilterDoc);
}

void TestFilterLoader::presetChoiceBeyondCount_data()
{
    QTest::addColumn<QString>("filter");  // example loaded first; empty: none
    QTest::addColumn<int>("layoutEntries");
    QTest::addColumn<int>("pick");
    QTest::addColumn<QString>("message");  // empty: no alert

    QTest::newRow("layout entry 2, no presets read") << "" << 3 << 2 << "Opps: presetIndex (2)  > mPresetCount (0)";
    QTest::newRow("layout entry 1, no presets read") << "" << 3 << 1 << "Opps: presetIndex (1)  > mPresetCount (0)";
    QTest::newRow("layout entry 0") << "" << 3 << 0 << "";
    QTest::newRow("empty menu") << "" << 0 << -1 << "";
    QTest::newRow("last of three presets") << "ripple.kvxml" << 0 << 2 << "";
}

void TestFilterLoader::presetChoiceBeyondCount()
{
    QFETCH(QString, filter);
    QFETCH(int, layoutEntries);
    QFETCH(int, pick);
    QFETCH(QString, message);

    RecordingDesktop desktop;
    BatchController c(desktop);
    c.loadWindow();
    for (int i = 0; i < layoutEntries; ++i)
        c.ui.mPresetsPopup->addItem(QStringLiteral("Layout %1").arg(i));
    if (!filter.isEmpty()) {
        load(c, examplePath(filter));
    }
    c.ui.mPresetsPopup->setCurrentIndex(pick);
    desktop.clear();
    c.setCurrentPreset();

    if (message.isEmpty()) {
        QCOMPARE(desktop.alerts, {});
        QCOMPARE(desktop.beeps, 0);
    } else {
        QCOMPARE(desktop.alerts, (QList<RecordedAlert>{{QStringLiteral("Opps - Bug!"), message}}));
        QCOMPARE(desktop.beeps, 1);
    }
    QCOMPARE(c.ui.mPresetsPopup->currentIndex(), pick);
}

void TestFilterLoader::presetMenuNamesThePresets_data()
{
    QTest::addColumn<QByteArray>("presets");  // the children of Presets
    QTest::addColumn<QStringList>("menu");

    QTest::newRow("name-en") << QByteArray("<Preset name-en=\"Gentle\"/><Preset name-en=\"Storm\"/>")
                             << QStringList{"Preset 0: Gentle", "Preset 1: Storm"};
    QTest::newRow("name") << QByteArray("<Preset name=\"first\"/><Preset name=\"second\"/>")
                          << QStringList{"Preset 0: first", "Preset 1: second"};
    QTest::newRow("name-en before name") << QByteArray("<Preset name=\"plain\" name-en=\"English\"/>")
                                         << QStringList{"Preset 0: English"};
    QTest::newRow("an empty name-en gives way to name")
        << QByteArray("<Preset name-en=\" \" name=\"plain\"/>") << QStringList{"Preset 0: plain"};
    QTest::newRow("unnamed keeps its number") << QByteArray("<Preset/><Preset name-en=\"Storm\"/><Preset name=\"\"/>")
                                              << QStringList{"Preset 0", "Preset 1: Storm", "Preset 2"};
    // The number stays the index the batch takes, comments not counted.
    QTest::newRow("comment between") << QByteArray("<Preset name=\"a\"/><!-- b --><Preset name=\"c\"/>")
                                     << QStringList{"Preset 0: a", "Preset 1: c"};
    QTest::newRow("one line in the menu")
        << QByteArray("<Preset name-en=\"  Two&#10;lines\ttabbed  \"/>") << QStringList{"Preset 0: Two lines tabbed"};
    QTest::newRow("markup shown as written")
        << QByteArray("<Preset name-en=\"&lt;b&gt;Bold&lt;/b&gt;\"/>") << QStringList{"Preset 0: <b>Bold</b>"};
}

void TestFilterLoader::presetMenuNamesThePresets()
{
    QFETCH(QByteArray, presets);
    QFETCH(QStringList, menu);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("named.kvxml"));
    writeTestFile(path, "<Filter><Presets>" + presets + "</Presets></Filter>");
    RecordingDesktop desktop;
    BatchController c(desktop);
    c.loadWindow();
    load(c, path);
    QCOMPARE(desktop.alerts, {});
    QCOMPARE(menuEntries(c.ui.mPresetsPopup), menu);
    QCOMPARE(c.mPresetCount, menu.size());
    // The batch takes the entry's index, as before the names.
    c.ui.mPresetsPopup->setCurrentIndex(int(menu.size()) - 1);
    QCOMPARE(c.setupFromWindow().presetIndex, int(menu.size()) - 1);
}

// A load puts the first preset in front; its menu is made anew only when
// its entries change, so reloading a filter does not lay it out again.
void TestFilterLoader::presetMenuIsRebuiltOnlyWhenItChanges_data()
{
    QTest::addColumn<QByteArray>("next");  // the Presets of the filter loaded second
    QTest::addColumn<QStringList>("menu");
    QTest::addColumn<bool>("rebuilt");

    const QByteArray first = "<P name-en=\"Calm\"/><P name-en=\"Loud\"/><P/>";
    const QStringList menu = {"Preset 0: Calm", "Preset 1: Loud", "Preset 2"};
    QTest::newRow("the same presets") << first << menu << false;
    QTest::newRow("one renamed") << QByteArray("<P name-en=\"Calm\"/><P name-en=\"Soft\"/><P/>")
                                 << QStringList{"Preset 0: Calm", "Preset 1: Soft", "Preset 2"} << true;
    QTest::newRow("one more") << first + "<P/>" << menu + QStringList{"Preset 3"} << true;
    QTest::newRow("none") << QByteArray() << QStringList{} << true;
}

void TestFilterLoader::presetMenuIsRebuiltOnlyWhenItChanges()
{
    QFETCH(QByteArray, next);
    QFETCH(QStringList, menu);
    QFETCH(bool, rebuilt);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("presets.kvxml"));
    writeTestFile(path, "<Filter><Presets><P name-en=\"Calm\"/><P name-en=\"Loud\"/><P/></Presets></Filter>");
    RecordingDesktop desktop;
    BatchController c(desktop);
    c.loadWindow();
    load(c, path);
    c.ui.mPresetsPopup->setCurrentIndex(2);

    QSignalSpy removed(c.ui.mPresetsPopup->model(), &QAbstractItemModel::rowsRemoved);
    writeTestFile(path, "<Filter><Presets>" + next + "</Presets></Filter>");
    load(c, path);
    QCOMPARE(desktop.alerts, {});
    QCOMPARE(menuEntries(c.ui.mPresetsPopup), menu);
    QCOMPARE(c.ui.mPresetsPopup->currentIndex(), menu.isEmpty() ? -1 : 0);
    QCOMPARE(!removed.isEmpty(), rebuilt);
}

void TestFilterLoader::presetChoiceFromTheMenu()
{
    RecordingDesktop desktop;
    BatchController c(desktop);
    c.loadWindow();
    c.ui.mPresetsPopup->addItems({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    c.ui.mPresetsPopup->setCurrentIndex(1);
    c.window()->show();
    c.ui.mPresetsPopup->setFocus();
    QTest::keyClick(c.ui.mPresetsPopup, Qt::Key_Down);
    QCOMPARE(c.ui.mPresetsPopup->currentIndex(), 2);
    QCOMPARE(desktop.alerts, (QList<RecordedAlert>{{QStringLiteral("Opps - Bug!"),
                                                    QStringLiteral("Opps: presetIndex (2)  > mPresetCount (0)")}}));
}

// A menu of 1.6 million presets, as a generated filter had them: it opens as
// a list sized to the entries in view (measuring every entry took seconds),
// and the batch takes any of them, the last one too.
void TestFilterLoader::presetMenuOfMillionsOffersEveryPreset()
{
    const int count = 1600000;
    QByteArray bytes = "<Filter><Components/><Presets>";
    bytes.reserve(count * 4 + 100);
    for (int i = 0; i < count - 1; ++i)
        bytes += "<P/>";
    bytes += "<P><Last/></P></Presets></Filter>";
    const QString path = mDir.filePath(QStringLiteral("millions.kvxml"));
    writeTestFile(path, bytes);

    RecordingDesktop desktop;
    BatchController c(desktop);
    c.loadWindow();
    QComboBox* popup = c.ui.mPresetsPopup;
    // A filter of a few presets keeps the menu's usual look.
    load(c, examplePath(QStringLiteral("ripple.kvxml")));
    QCOMPARE(popup->sizeAdjustPolicy(), QComboBox::AdjustToContents);
    QStyleOptionComboBox option;
    option.initFrom(popup);
    QVERIFY(popup->style()->styleHint(QStyle::SH_ComboBox_Popup, &option, popup)
            == popup->style()->styleHint(QStyle::SH_ComboBox_Popup, &option, nullptr));

    load(c, path);
    QCOMPARE(desktop.alerts, {});
    QCOMPARE(popup->count(), count);
    QCOMPARE(c.mPresetCount, count);
    QCOMPARE(popup->sizeAdjustPolicy(), QComboBox::AdjustToMinimumContentsLengthWithIcon);
    option.initFrom(popup);
    QCOMPARE(popup->style()->styleHint(QStyle::SH_ComboBox_Popup, &option, popup), 0);
    QVERIFY(qobject_cast<QListView*>(popup->view())->uniformItemSizes());

    c.window()->show();
    popup->setCurrentIndex(count - 1);
    popup->showPopup();
    QVERIFY(popup->view()->isVisible());
    QCOMPARE(popup->view()->currentIndex().row(), count - 1);
    popup->hidePopup();

    BatchSetup setup = c.setupFromWindow();
    QCOMPARE(setup.presetIndex, count - 1);
    QTemporaryDir out;
    setup.outputFolder = out.path();
    setup.frameCount = 1;
    setup.manifest = false;
    QVERIFY(writeBatch(setup, ::random).ok());
    const XmlParseResult run = parseXml(readTestFile(out.filePath(QStringLiteral("bth-run-0.kvxml"))));
    QVERIFY2(run.document, qPrintable(run.error));
    QVERIFY(run.document->document_element().child("Presets").child("DefaultPreset").child("Last"));
}

// A name of megabytes held the window up for seconds in one label.
void TestFilterLoader::longNameIsBoundedInTheInfoLine()
{
    const QString path = mDir.filePath(QStringLiteral("long-name.kvxml"));
    writeTestFile(path, "<Filter><Information name-en=\"" + QByteArray(1000000, 'n') + "\" author=\"Ann\"/></Filter>");
    RecordingDesktop desktop;
    BatchController c(desktop);
    c.loadWindow();
    load(c, path);

    QCOMPARE(desktop.alerts, {});
    QCOMPARE(c.mFilterName->size(), 1000000);
    const QString shown = c.ui.mFilterInfoField->text();
    QCOMPARE(shown.size(), kInfoLineLength);
    QCOMPARE(shown, QString(kInfoLineLength - 1, u'n') + QChar(0x2026));
    const QString tip = c.ui.mFilterInfoField->toolTip();
    QCOMPARE(tip.size(), kInfoToolTipLength);
    QVERIFY(tip.startsWith(QString(kInfoToolTipLength - 1, u'n')));

    // A name of any real length is there whole.
    writeTestFile(path, "<Filter><Information name-en=\"" + QByteArray(150, 'n') + "\" author=\"Ann\"/></Filter>");
    load(c, path);
    QCOMPARE(c.ui.mFilterInfoField->toolTip(), QString(150, u'n') + QStringLiteral(" by:Ann"));
}

// A file read into memory that has no room for it: the load's alert, as any
// other reason the file cannot be read, never an end of kvbatch.
void TestFilterLoader::allocationFailureIsTheLoadsAlert()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer reserves more address space than the limit here leaves");
#endif
    // Sparse: it costs no disk, and its size is far beyond what the limit
    // below lets the child allocate.
    const QString path = mDir.filePath(QStringLiteral("no-room.kvxml"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(qint64(900) << 20));
    file.close();

    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        QFile status(QStringLiteral("/proc/self/statm"));
        status.open(QIODevice::ReadOnly);
        const rlim_t used = rlim_t(status.readAll().split(' ').value(0).toULongLong()) * rlim_t(getpagesize());
        const rlimit room{used + (rlim_t(256) << 20), used + (rlim_t(256) << 20)};
        setrlimit(RLIMIT_AS, &room);
        const LoadedFilter loaded = loadFilter(path);
        const bool said = !loaded.document && loaded.error
                          && loaded.error->message
                                 == QStringLiteral("XML doc parse error:not enough memory to read ") + path;
        _exit(said ? 0 : 3);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY2(WIFEXITED(status), "the load ended the process");
    QCOMPARE(WEXITSTATUS(status), 0);
}

QTEST_MAIN(TestFilterLoader)
#include "test_filter_loader.moc"
