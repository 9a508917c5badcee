// Reading a filter file: a control element's record, the controls list in
// the file's order, a large filter read beside the parser's last checks, the
// preset count and titles, the info line and its bound.

#include "core/batch/batch_writer.h"
#include "core/filter/filter_file.h"
#include "core/filter/filter_loader.h"
#include "core/filter/filter_nodes.h"
#include "core/platform/xml_document.h"
#include "support/filter_fixtures.h"
#include "support/test_environment.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// The record of the one control element in `xml`, read as the loader does.
std::optional<ControlRecord> recordOf(const QByteArray& xml)
{
    // The result owns the document that the node below points into, so it has to stay alive until
    // the record is read. Input that does not parse stops the run at once. An empty optional from
    // here therefore means only that the element gives no record, not that the test's own XML is
    // broken.
    const XmlParseResult parsed = parseXml(xml);
    if (!parsed.document)
        qFatal("test input does not parse: %s", qPrintable(parsed.error));
    return controlRecordFromNode(parsed.document->document_element());
}

}  // namespace

// Qt Test runs the private slots in the order they are declared, after initTestCase. A slot ending
// in _data fills the table for the slot of the same name, which then runs once per row, so the two
// names and the column names and types must stay in step.
class TestFilterFile : public QObject {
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

private:
    // Shared by the tests that write files and removed together with this object. Some tests write
    // the same path again for the next row, so a file here holds only what was last written to it.
    QTemporaryDir mDir;
};

void TestFilterFile::initTestCase()
{
    resetSettings();
    // A failed check in initTestCase makes Qt Test skip the test functions, so a missing directory
    // shows up once here and not as a load error in each test that writes a file.
    QVERIFY(mDir.isValid());
}

void TestFilterFile::controlRecordFromElement_data()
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
    // Without a RangeMax the range still ends at 1000, but controlMax stays unset. The record thus
    // keeps a default apart from a limit the file states.
    QTest::newRow("int slider, no RangeMax")
        << QByteArray("<IntSliderControl id=\"i\"/>") << true << int(IntSlider) << "-"
        << "1/1/1000" << -1;
    QTest::newRow("RangeMax 250")
        << QByteArray("<IntSliderControl id=\"i\"><RangeMax value=\"250\"/></IntSliderControl>") << true
        << int(IntSlider) << "-"
        << "1/1/250" << 250;
    // The number is taken from the leading digits and the rest is dropped, so "42abc" gives 42
    // both as the end of the range and as controlMax.
    QTest::newRow("RangeMax 42abc")
        << QByteArray("<IntSliderControl id=\"i\"><RangeMax value=\"42abc\"/></IntSliderControl>") << true
        << int(IntSlider) << "-"
        << "1/1/42" << 42;
    // Text with no leading digits reads as 0, and the element still counts as present: controlMax
    // is 0, not unset. The range becomes 1/1/0, with its maximum below its minimum.
    QTest::newRow("RangeMax abc")
        << QByteArray("<IntSliderControl id=\"i\"><RangeMax value=\"abc\"/></IntSliderControl>") << true
        << int(IntSlider) << "-"
        << "1/1/0" << 0;
    QTest::newRow("RangeMax without value")
        << QByteArray("<IntSliderControl id=\"i\"><RangeMax/></IntSliderControl>") << true << int(IntSlider) << "-"
        << "1/1/0" << 0;
    // The leading space is skipped, and a value too large for the type is held at 2147483647, the
    // largest signed 32-bit number, instead of wrapping round.
    QTest::newRow("RangeMax beyond 32 bits")
        << QByteArray("<IntSliderControl id=\"i\"><RangeMax value=\" 99999999999\"/></IntSliderControl>") << true
        << int(IntSlider) << "-"
        << "1/1/2147483647" << 2147483647;
    // A later RangeMax replaces an earlier one even with another element between them: 5 is read
    // first, then 9 takes its place.
    QTest::newRow("last RangeMax counts") << QByteArray(
        "<IntSliderControl id=\"i\"><RangeMax value=\"5\"/><Other/><RangeMax value=\"9\"/></IntSliderControl>")
                                          << true << int(IntSlider) << "-"
                                          << "1/1/9" << 9;
    QTest::newRow("RangeMax only for an int slider")
        << QByteArray("<SliderControl id=\"s\"><RangeMax value=\"9\"/></SliderControl>") << true << int(Slider) << "-"
        << "0/0/1" << -1;
    // A Name is usable when it has value-en. The third one has none, so it leaves "Two" standing
    // and does not clear it.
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
    // An empty value-en is still a name. The record holds an empty string, which the test can tell
    // from no name because the latter shows as "-".
    QTest::newRow("empty name") << QByteArray("<SliderControl id=\"s\"><Name value-en=\"\"/></SliderControl>") << true
                                << int(Slider) << ""
                                << "0/0/1" << -1;
    // What matters is that the id attribute is there, not that it has any text. Compare the "no
    // id" row, where the same lack of text comes from a missing attribute and no record is made.
    QTest::newRow("empty id is an id") << QByteArray("<AngleControl id=\"\"/>") << true << int(Angle) << "-"
                                       << "0/0/360" << -1;
    // When made is false the test returns before it looks at the remaining columns, so their
    // values in this row and the two after it are only fillers.
    QTest::newRow("no id") << QByteArray("<SliderControl><Name value-en=\"Gain\"/></SliderControl>") << false << 0
                           << "-"
                           << "" << -1;
    QTest::newRow("other element") << QByteArray("<GradientControl id=\"g\"/>") << false << 0 << "-"
                                   << "" << -1;
    // XML element names are case sensitive, so this is an unknown element even though its id is in
    // order.
    QTest::newRow("name in lower case") << QByteArray("<slidercontrol id=\"s\"/>") << false << 0 << "-"
                                        << "" << -1;
}

void TestFilterFile::controlRecordFromElement()
{
    QFETCH(QByteArray, xml);
    QFETCH(bool, made);
    QFETCH(int, type);
    QFETCH(QString, name);
    QFETCH(QString, range);
    QFETCH(int, controlMax);

    const std::optional<ControlRecord> record = recordOf(xml);
    // This has to come before any use of the record: a failed QCOMPARE leaves the function, so an
    // empty optional is not dereferenced below.
    QCOMPARE(record.has_value(), made);
    if (!made)
        return;
    QCOMPARE(record->controlType, type);
    // The id is read from a second parse of the same bytes. That temporary document lives until
    // the end of the full expression, long enough for fromUtf8 to copy the text out of it.
    QCOMPARE(record->controlId, QString::fromUtf8(parseXml(xml).document->document_element().attribute("id").value()));
    QCOMPARE(record->controlName.value_or(QStringLiteral("-")), name);
    // The text form hides the kind of number: a slider and a checkbox both give "0/0/1", though
    // one holds doubles and the other does not. The checks on the held type below are what tell
    // them apart.
    QCOMPARE(QStringList({numberText(record->startValue), numberText(record->minValue), numberText(record->maxValue)})
                 .join(u'/'),
             range);
    // The kind of the range values follows the control type.
    const bool doubles = type == Slider || type == Angle;
    QCOMPARE(std::holds_alternative<double>(record->startValue), doubles);
    QCOMPARE(std::holds_alternative<double>(record->minValue), doubles);
    QCOMPARE(std::holds_alternative<double>(record->maxValue), doubles);
    QCOMPARE(record->controlMax.value_or(-1), controlMax);
    // A record read from a control element starts inactive and with the Random state, whatever its
    // type. The variations record in the next test is the one that starts active.
    QCOMPARE(record->isActive(), false);
    QCOMPARE(record->popState, int(Random));
}

void TestFilterFile::controlsListKeepsFileOrder()
{
    // A pugixml node is only a handle into its document, so this result must outlive the
    // Components node and the call that reads from it.
    const XmlParseResult parsed = parseXml(readTestFile(fixturePath(QStringLiteral("filter/mixed_components.kvxml"))));
    QVERIFY2(parsed.document, qPrintable(parsed.error));
    const pugi::xml_node components = parsed.document->document_element().child("Components");
    const std::vector<ControlRecord> records = controlsFromComponents(components);
    // The variations record comes last, after those made from elements. Comparing the whole id
    // list also proves the size, so the indexing and back() below are within range.
    QCOMPARE(idsOf(records), (QStringList{"gain", "steps", kVariationsId}));
    // The int slider in the fixture states no RangeMax, so it shows the default end of 1000 with
    // controlMax unset, here through the list and not from a single element.
    QCOMPARE(records[1].maxValue, Number(1000));
    QVERIFY(!records[1].controlMax);
    const ControlRecord& variations = records.back();
    QCOMPARE(variations.controlType, int(Variation));
    QVERIFY(variations.isActive());
    QCOMPARE(variations.controlName, std::optional<QString>(QStringLiteral("Variations")));

    // With nothing but white space and a comment inside, the list still holds the variations
    // record, so it is not taken from the file. Components is the root here and is therefore
    // passed directly, not looked up as a child.
    const XmlParseResult empty = parseXml("<Components>\n  <!-- none yet -->\n</Components>");
    QCOMPARE(idsOf(controlsFromComponents(empty.document->document_element())), QStringList{kVariationsId});
}

// A large filter's controls are read beside the parser's last checks: they
// are the ones a small filter with the same Components gives, and a large
// filter that fails a check after them gives none.
void TestFilterFile::largeFilterGivesTheSameControls()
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
    // The 3000 elements are 500 of each kind, and the number i replaces each # in the text. Four
    // of the six kinds give a record, so 2000 come from elements.
    for (int i = 0; i < 3000; ++i)
        components += QByteArray(kinds[i % 6]).replace('#', QByteArray::number(i));
    const QString small = mDir.filePath(QStringLiteral("small-controls.kvxml"));
    writeTestFile(small, "<Filter><Components>\n" + components + "</Components></Filter>");
    const LoadedFilter expected = loadFilter(small);
    QVERIFY(!expected.error);
    QVERIFY(expected.controls);
    // That is the 2000 records from elements and the variations record. The last two kinds in the
    // table, the unknown control and the one without an id, add nothing.
    QCOMPARE(expected.controls->size(), size_t(2001));
    // Up to index 3 the records line up with i, since the kinds that are skipped first occur at i
    // = 4 and 5. Record 1 is the int slider with RangeMax 1, and record 3 is the checkbox, whose
    // second Name wins.
    QCOMPARE(expected.controls->at(1).controlMax, std::optional<int32_t>(1));
    QCOMPARE(expected.controls->at(3).controlName, std::optional<QString>(QStringLiteral("Box")));

    const QString large = mDir.filePath(QStringLiteral("large-controls.kvxml"));
    const QByteArray bytes = largeFilter(components);
    // Guards the test itself: if the generated filter shrank to a megabyte or less, this would
    // fail instead of the comparison quietly running on a file that is no longer large.
    QVERIFY(bytes.size() > 1024 * 1024);
    writeTestFile(large, bytes);
    const LoadedFilter loaded = loadFilter(large);
    QVERIFY2(!loaded.error, qPrintable(loaded.error ? loaded.error->message : QString()));
    QVERIFY(loaded.document);
    QVERIFY(loaded.controls);
    // Vector equality asks for the same number of records, in the same order, each equal to its
    // partner, so a record lost, doubled or moved by the separate read is caught.
    QVERIFY(*loaded.controls == *expected.controls);
    // The name, author and preset count are not in the components built above but come from
    // largeFilter, so a change to that helper has to be matched here.
    QCOMPARE(loaded.name, std::optional<QString>(QStringLiteral("Large")));
    QCOMPARE(loaded.author, std::optional<QString>(QStringLiteral("Generator")));
    QCOMPARE(loaded.presetCount, std::optional<int32_t>(40 * 1024 + 1));
    // The hash must be that of the bytes as they are in the file. Parsing in place rewrites its
    // buffer, so a hash taken from that buffer after the parse would differ.
    QCOMPARE(loaded.hash.text(), contentHash(bytes));

    const QString failing = mDir.filePath(QStringLiteral("large-failing.kvxml"));
    // The same controls are followed by an element with a repeated attribute. pugixml by itself
    // accepts this, so the refusal has to come from the loader's own checks, after the tree is
    // built.
    const QByteArray failingBytes = largeFilter(components, "<P a=\"1\" a=\"2\"/>");
    writeTestFile(failing, failingBytes);
    const LoadedFilter refused = loadFilter(failing);
    QVERIFY(refused.error);
    QCOMPARE(refused.error->message, QStringLiteral("XML doc parse error:attribute \"a\" appears twice at ")
                                         + positionOf(failingBytes, "P a="));
    QVERIFY(!refused.document);
    // These controls are readable, as the file before showed, and may already have been read when
    // the check fails. They must be dropped all the same, so that a refused filter leaves no
    // partial data behind.
    QVERIFY(!refused.controls);
    QVERIFY(!refused.presetCount);
    QVERIFY(!refused.hasInformation);
    QVERIFY(!refused.name);
}

// A large filter's Components is read from its own bytes beside the parse
// when it can be found by its text. Whatever else looks like it, the
// controls are those of the root's last Components, as a small filter's.
void TestFilterFile::largeFilterTakesTheComponentsThatCount_data()
{
    QTest::addColumn<QByteArray>("declaration");
    QTest::addColumn<QByteArray>("before");      // the root's children before the Components
    QTest::addColumn<QByteArray>("components");  // "" for none

    const QByteArray plain = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const QByteArray components =
        "<Components>\n<SliderControl id=\"s\"><Name value-en=\"Gain\"/></SliderControl>\n"
        "<CheckboxControl id=\"c\"/>\n</Components>";
    QTest::newRow("one Components") << plain << QByteArray() << components;
    // The text "<Components>" occurs first inside the comment, so a search that stops at the first
    // match would give the control "old".
    QTest::newRow("one in a comment before")
        << plain << QByteArray("<!-- <Components><AngleControl id=\"old\"/></Components> -->\n") << components;
    // Both are children of the root, and the later one counts: "first" must not appear among the
    // ids.
    QTest::newRow("an earlier one") << plain << QByteArray("<Components><AngleControl id=\"first\"/></Components>\n")
                                    << components;
    // This one is a real element, but a grandchild of the root, so depth matters as well as the
    // name.
    QTest::newRow("one inside another element before")
        << plain << QByteArray("<Old><Components><AngleControl id=\"old\"/></Components></Old>\n") << components;
    // White space before the closing bracket is legal XML, yet a search for the exact text
    // "</Components>" does not match it.
    QTest::newRow("its end tag with white space")
        << plain << QByteArray() << QByteArray(components).replace("</Components>", "</Components >");
    QTest::newRow("empty") << plain << QByteArray() << QByteArray("<Components/>");
    QTest::newRow("none but one in a comment")
        << plain << QByteArray("<!-- <Components><AngleControl id=\"old\"/></Components> -->\n") << QByteArray();
    // pugixml reads such a file's bytes as Latin-1, and so must the copy.
    QTest::newRow("declared Latin-1") << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n") << QByteArray()
                                      << QByteArray(components).replace("Gain", "Verst\xC3\xA4rkung");
}

void TestFilterFile::largeFilterTakesTheComponentsThatCount()
{
    QFETCH(QByteArray, declaration);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, components);
    // The small and the large file differ only in the number of presets, so any difference in the
    // controls must come from how the file was read.
    const auto filter = [&](int presets) {
        return declaration + "<Filter>\n" + before + components + "\n<Presets>\n"
               + QByteArray("<P><Value id=\"s\" value=\"1\"/></P>\n").repeated(presets) + "</Presets>\n</Filter>\n";
    };
    const QString small = mDir.filePath(QStringLiteral("small-counted.kvxml"));
    writeTestFile(small, filter(1));
    const LoadedFilter expected = loadFilter(small);
    QVERIFY2(!expected.error, qPrintable(expected.error ? expected.error->message : QString()));

    const QString large = mDir.filePath(QStringLiteral("large-counted.kvxml"));
    // One preset line is 33 bytes, so 40960 of them make 1351680 bytes, well over the 1048576
    // checked below.
    const QByteArray bytes = filter(40 * 1024);
    QVERIFY(bytes.size() > 1024 * 1024);
    writeTestFile(large, bytes);
    const LoadedFilter loaded = loadFilter(large);
    QVERIFY2(!loaded.error, qPrintable(loaded.error ? loaded.error->message : QString()));
    // Whether there are controls at all is compared first. Only then can both optionals be
    // dereferenced, since the large file is known to match the small one.
    QCOMPARE(loaded.controls.has_value(), expected.controls.has_value());
    if (expected.controls) {
        QCOMPARE(idsOf(*loaded.controls), idsOf(*expected.controls));
        // The ids are compared first because they give a readable failure. The full comparison is
        // still needed: in the Latin-1 row the ids are plain ASCII, and only the control's name
        // would show a wrong decoding.
        QVERIFY(*loaded.controls == *expected.controls);
    }
}

// A large file is parsed in place, from a copy made as it is read: the
// document is the one pugixml makes of the bytes by itself, and so is where
// a parse fails.
void TestFilterFile::largeFileReadsAsPugixmlReadsIt_data()
{
    QTest::addColumn<QByteArray>("tail");  // after a megabyte of plain elements, before the root's end

    QTest::newRow("plain") << QByteArray("<e a=\"1\"/>\n");
    // Decoding makes the text shorter than its source, for example "&#65;&#x42;" becomes "AB", so
    // an in-place parse has to move the rest of the value down within the buffer.
    QTest::newRow("references in text and values")
        << QByteArray("<e a=\"x &amp; &#65;&#x42;\">&lt;tag&gt; &quot;q&quot; &apos;</e>\n");
    // pugixml turns the line ends in text into single line feeds, and the line end and tab in the
    // value into spaces, so the value reads "one two three".
    QTest::newRow("line ends and white space in values")
        << QByteArray("<e a=\"one\r\ntwo\tthree\">four\r\nfive\rsix</e>\r\n");
    QTest::newRow("comments, sections and instructions")
        << QByteArray("<!-- a <note> -->\n<e><![CDATA[<raw> & ]]></e>\n<?tool run fast?>\n");
}

void TestFilterFile::largeFileReadsAsPugixmlReadsIt()
{
    QFETCH(QByteArray, tail);
    // Each repeated line is 13 bytes, so 98304 of them give 1277952 bytes. The tail thus lies past
    // the first megabyte, far from the start of the buffer.
    const QByteArray bytes = "<?xml version=\"1.0\"?>\n<Filter>\n" + QByteArray("  <p a=\"1\"/>\n").repeated(96 * 1024)
                             + tail + "</Filter>\n";
    QVERIFY(bytes.size() > 1024 * 1024);
    const QString path = mDir.filePath(QStringLiteral("in-place.kvxml"));
    writeTestFile(path, bytes);

    pugi::xml_document reference;
    // The default flags leave out comments, instructions, the declaration and the doctype. The
    // reference asks for them so that they take part in the comparison. load_buffer works on a
    // copy, so the bytes stay intact for the later parse and cut.
    QVERIFY(reference.load_buffer(bytes.constData(), size_t(bytes.size()),
                                  pugi::parse_default | pugi::parse_comments | pugi::parse_pi | pugi::parse_declaration
                                      | pugi::parse_doctype));
    const XmlParseResult read = readFilterFile(path);
    QVERIFY2(read.document, qPrintable(read.error));
    // Both trees are written out and compared as bytes, which covers structure, order and decoded
    // values at once.
    QCOMPARE(xmlBytes(*read.document), xmlBytes(reference));
    const XmlParseResult parsed = parseXml(bytes);
    QVERIFY2(parsed.document, qPrintable(parsed.error));
    QCOMPARE(xmlBytes(*parsed.document), xmlBytes(reference));

    // The same bytes cut short in the tail.
    const QByteArray cut = bytes.left(bytes.size() - qsizetype(std::strlen("</Filter>\n")) - 2);
    // The cut takes off the root's end tag and two more bytes. In the row with line ends those two
    // are just "\r\n", so the root is left unclosed; in the others the last piece of markup is
    // broken, as in "<e a=\"1\"/" without its bracket.
    writeTestFile(path, cut);
    pugi::xml_document cutReference;
    // Only the status and the offset of this parse are used, not its tree. They supply the
    // expected message, so the test holds no pugixml wording of its own.
    const pugi::xml_parse_result expected = cutReference.load_buffer(cut.constData(), size_t(cut.size()));
    QVERIFY(!expected);
    const XmlParseResult failed = readFilterFile(path);
    QVERIFY(!failed.document);
    // The byte offset must refer to the file as written. It is turned into a position using the
    // untouched cut bytes, since a buffer parsed in place no longer has its original text.
    QCOMPARE(failed.error,
             QStringLiteral("%1 at %2")
                 .arg(QString::fromUtf8(expected.description()), textPosition(cut, qsizetype(expected.offset))));
}

void TestFilterFile::presetCountCountsElements_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<int>("count");
    // The elements' names play no part: A, B and C each count as one preset.
    QTest::newRow("three presets") << QByteArray("<Presets><A/><B/><C/></Presets>") << 3;
    QTest::newRow("empty") << QByteArray("<Presets/>") << 0;
    QTest::newRow("white space is no node") << QByteArray("<Presets>\n  <A/>\n  <B/>\n</Presets>") << 2;
    // As the run file writer counts them: a hand-edited filter's comment
    // shifts no preset.
    QTest::newRow("a comment is no preset") << QByteArray("<Presets><!-- old --><A/><!-- older --><B/></Presets>") << 2;
    // Presets has three child nodes here, text on either side of one element, and only the element
    // counts.
    QTest::newRow("nor is text") << QByteArray("<Presets>loose<A/>loose</Presets>") << 1;
    QTest::newRow("nor an instruction") << QByteArray("<Presets><?tool x?><A/></Presets>") << 1;
}

void TestFilterFile::presetCountCountsElements()
{
    QFETCH(QByteArray, xml);
    QFETCH(int, count);
    const XmlParseResult parsed = parseXml(xml);
    QVERIFY2(parsed.document, qPrintable(parsed.error));
    QCOMPARE(presetCount(parsed.document->document_element()), count);
    QStringList titles;
    // Titles are numbered from zero, so a count of 3 gives "Preset 0" to "Preset 2", and a count
    // of 0 gives an empty list.
    for (int i = 0; i < count; ++i)
        titles << QStringLiteral("Preset ") + QString::number(i);
    QCOMPARE(presetTitles(count), titles);
}

void TestFilterFile::infoLine_data()
{
    QTest::addColumn<std::optional<QString>>("name");
    QTest::addColumn<std::optional<QString>>("author");
    QTest::addColumn<QString>("line");
    // An absent text and an empty one are different cases: this gives "Untitled" or "unknown" in
    // the line, while an empty string is shown as it is.
    const std::optional<QString> none;
    QTest::newRow("both") << std::optional<QString>("Ripple") << std::optional<QString>("Ann") << "Ripple by:Ann";
    QTest::newRow("no author") << std::optional<QString>("Ripple") << none << "Ripple by:unknown";
    QTest::newRow("no name") << none << std::optional<QString>("Ann") << "Untitled by:Ann";
    QTest::newRow("empty texts stay empty") << std::optional<QString>("") << std::optional<QString>("") << " by:";
    // The name must be put in as plain text. With chained QString::arg calls the second call would
    // find the name's own %1 and put the author there, giving "%2 x by:" and not the line expected
    // here.
    QTest::newRow("placeholders in the name")
        << std::optional<QString>("%2 %1") << std::optional<QString>("x") << "%2 %1 by:x";
}

void TestFilterFile::infoLine()
{
    QFETCH(std::optional<QString>, name);
    QFETCH(std::optional<QString>, author);
    QFETCH(QString, line);
    QCOMPARE(filterInfoLine(name, author), line);
}

void TestFilterFile::elidedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("shown");
    QTest::newRow("short") << "Ripple by:Ann" << 200 << "Ripple by:Ann";
    // Text exactly as long as the limit is shown whole; the ellipsis appears only when something
    // is left out.
    QTest::newRow("at the limit") << "abcde" << 5 << "abcde";
    // The ellipsis counts towards the limit: six characters against 5 leave four of them and the
    // ellipsis.
    QTest::newRow("one past") << "abcdef" << 5 << QString::fromUtf8("abcd…");
    // The emoji takes two UTF-16 units, so keeping four units would split it and leave half a
    // pair. The cut moves back to "abc", and the result is 4 units long, one below the limit.
    QTest::newRow("not inside a pair") << QString::fromUtf8("abc\U0001F600xyz") << 5 << QString::fromUtf8("abc…");
}

void TestFilterFile::elidedText()
{
    QFETCH(QString, text);
    QFETCH(int, limit);
    QFETCH(QString, shown);
    // The leading :: is needed because this slot has the same name as the function under test and
    // would hide it inside the class.
    QCOMPARE(::elidedText(text, limit), shown);
    // The length is counted in QString's UTF-16 units. It may fall below the limit, as it does
    // when a pair is left out whole, but must not exceed it.
    QVERIFY(::elidedText(text, limit).size() <= limit);
}

// Makes a main with a QCoreApplication and no GUI, so the tests need no display. The moc include
// after it is required because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestFilterFile)
#include "test_filter_file.moc"
