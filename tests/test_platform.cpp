// The platform layer: XML parsing and writing, whole-or-absent files, the
// integer value of a text, and path joining.

#include "core/platform/atomic_file.h"
#include "core/platform/int_value.h"
#include "core/platform/path_join.h"
#include "core/platform/xml_document.h"
#include "support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <limits>
#include <unistd.h>

namespace {

// Follows the first child downwards and counts the steps, so a node without children gives 0. It
// walks in a loop because a recursion 100000 levels deep could use up the stack.
int depthOf(pugi::xml_node node)
{
    int depth = 0;
    while (node.first_child()) {
        node = node.first_child();
        ++depth;
    }
    return depth;
}

QByteArray nested(int levels)
{
    QByteArray bytes;
    bytes.reserve(levels * 7 + 16);
    for (int i = 0; i < levels; ++i)
        bytes += "<a>";
    for (int i = 0; i < levels; ++i)
        bytes += "</a>";
    return bytes;
}

} // namespace

// Qt Test runs the private slots as tests, in the order declared here. A slot named with `_data`
// fills the table for the slot of the same name without it, which then runs once for each row.
class TestPlatform : public QObject {
    Q_OBJECT
private slots:
    void parseFailureSaysWhere_data();
    void parseFailureSaysWhere();
    void parseKeepsCommentsAndInstructions();
    void parseExpandsNoDeclaredEntity_data();
    void parseExpandsNoDeclaredEntity();
    void parseTakesDeepNesting();
    void parseReadsUtf16WithByteOrderMark();

    void xmlBytesRoundTrips();
    void xmlBytesWritesTheDeclarationHeld_data();
    void xmlBytesWritesTheDeclarationHeld();

    void atomicWriteFailureLeavesNothing_data();
    void atomicWriteFailureLeavesNothing();
    void atomicWriteReplacesWhole();
    void atomicWriteOfPiecesKeepsTheirOrder();

    void intValueOfText_data();
    void intValueOfText();

    void joinPathComponent_data();
    void joinPathComponent();
};

// `expected` is a part of the error text, not all of it, so a row pins down as much as it names.
// Lines and columns count from 1.
void TestPlatform::parseFailureSaysWhere_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << QByteArray() << "empty";
    QTest::newRow("white space only") << QByteArray(" \n\t ") << "No document element";
    QTest::newRow("comment only") << QByteArray("<!-- nothing -->") << "No document element";
    QTest::newRow("text, not XML") << QByteArray("just some words\n") << "No document element found at line 2";
    QTest::newRow("mismatched end tag") << QByteArray("<a>\n  <b>\n</a>\n") << "line 3, column";
    QTest::newRow("unclosed root") << QByteArray("<Filter>\n<Components>\n</Components>\n") << "line";
    QTest::newRow("bad attribute") << QByteArray("<a>\n<b x=1/>\n</a>") << "line 2, column";
    QTest::newRow("second root") << QByteArray("<a/>\n <b/>") << "content after the root element at line 2, column 3";
    QTest::newRow("character data after the root") << QByteArray("<a/><![CDATA[x]]>") << "content after the root";
    QTest::newRow("invalid UTF-8 byte") << QByteArray("<a>\n<b>\xff</b>\n</a>") << "UTF-8 at line 2, column 4";
    QTest::newRow("truncated sequence") << QByteArray("<a>\xc3</a>") << "UTF-8 at line 1, column 4";
    // C0 AF spells `/`, 2F, in two bytes where one is enough, which UTF-8 forbids.
    QTest::newRow("overlong slash") << QByteArray("<a>\xc0\xaf</a>") << "UTF-8 at line 1, column 4";
    // ED A0 80 would decode to U+D800, a surrogate, and the next row's F4 90 80 80 to U+110000,
    // one past the last code point.
    QTest::newRow("encoded surrogate") << QByteArray("<a>\xed\xa0\x80</a>") << "UTF-8 at line 1, column 4";
    QTest::newRow("beyond U+10FFFF") << QByteArray("<a>\xf4\x90\x80\x80</a>") << "UTF-8 at line 1, column 4";
    // The length is given because the bytes hold NULs, at which a plain C string would end.
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << "UTF-8 at line 1, column 1";
    const QString reference = QStringLiteral("character reference to a character XML does not allow at ");
    QTest::newRow("reference to NUL") << QByteArray("<a>\n ok&#0;</a>") << reference + "line 2, column 4";
    QTest::newRow("reference to NUL in an attribute") << QByteArray("<a b=\"&#x0;\"/>") << reference + "line 1, column 7";
    QTest::newRow("reference to a surrogate") << QByteArray("<a>&#xD800;</a>") << reference + "line 1, column 4";
    QTest::newRow("reference beyond U+10FFFF") << QByteArray("<a>&#x110000;</a>") << reference + "line 1, column 4";
    // Hexadecimal 100000041 is 2^32 + 65. A value kept in 32 bits would wrap to 65, the letter A,
    // and pass.
    QTest::newRow("reference that wraps around to A")
        << QByteArray("<a>&#x100000041;</a>") << reference + "line 1, column 4";
    // The reference in the comment is plain text and must not be the one reported. `<a>` takes 3
    // columns, the comment 13 and `<b>` 3, so the real one starts in column 20. Decimal 1114112 is
    // hexadecimal 110000.
    QTest::newRow("reference after one in a comment")
        << QByteArray("<a><!-- &#0; --><b>&#1114112;</b></a>") << reference + "line 1, column 20";
    QTest::newRow("reference after several in plain text")
        << QByteArray("<a><!-- &#0; --><!-- &#0;&#0; --><![CDATA[&#0;]]><?p &#0;?>\n<b>&#0;</b><!-- &#0; --></a>")
        << reference + "line 2, column 4";
}

void TestPlatform::parseFailureSaysWhere()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    const XmlParseResult result = parseXml(bytes);
    QVERIFY(!result.document);
    QVERIFY2(result.error.contains(expected), qPrintable(result.error));
}

void TestPlatform::parseKeepsCommentsAndInstructions()
{
    const XmlParseResult result = parseXml("<?xml version=\"1.0\"?>\n<r>\n  <!-- note -->\n  <?tool go?>\n  <e/>\n</r>\n");
    QVERIFY2(result.document, qPrintable(result.error));
    const pugi::xml_node root = result.document->document_element();
    QCOMPARE(root.name(), "r");
    // White space between the elements is not kept as nodes.
    std::vector<pugi::xml_node_type> types;
    for (pugi::xml_node child : root.children())
        types.push_back(child.type());
    QCOMPARE(types, (std::vector{pugi::node_comment, pugi::node_pi, pugi::node_element}));
}

// `text` is what the root's text must read after parsing. A reference to an entity declared in the
// document stays as written; one of XML's predefined names or a character number is decoded.
void TestPlatform::parseExpandsNoDeclaredEntity_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("internal entity") << QByteArray("<!DOCTYPE r [<!ENTITY e \"boom\">]><r>&e;</r>") << "&e;";
    QTest::newRow("external entity")
        << QByteArray("<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/hostname\">]><r>&x;</r>") << "&x;";
    QTest::newRow("external DTD") << QByteArray("<!DOCTYPE r SYSTEM \"http://kvbatch.invalid/r.dtd\"><r>&y;</r>")
                                  << "&y;";
    // Expanded, `a` is 10 letters, `b` 100 and `c` 1000, so the text would grow to 3000 letters
    // instead of the 9 characters expected.
    QTest::newRow("exponential entities")
        << QByteArray("<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                      "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]><r>&c;&c;&c;</r>")
        << "&c;&c;&c;";
    QTest::newRow("predefined and numeric") << QByteArray("<r>&lt;&amp;&#65;&#x42;</r>") << "<&AB";
    // U+D7FF and U+E000 border the surrogate range on both sides, and U+10FFFF is the last code
    // point.
    QTest::newRow("edges of what decodes to text")
        << QByteArray("<r>&#1;&#xD7FF;&#xE000;&#xFFFF;&#x10FFFF;</r>")
        << QString::fromUtf8("\x01\uD7FF\uE000\uFFFF\U0010FFFF");
    // XML takes a lower-case `x` for hexadecimal, so `&#X41;` is no reference either. Such text is
    // kept rather than refused.
    QTest::newRow("not decoded without digits or ';'") << QByteArray("<r>&#x;&#;&#12a;&#X41;</r>")
                                                         << "&#x;&#;&#12a;&#X41;";
    // In element text the same `&#0;` fails the parse. child_value() gives the first text or CDATA
    // child, so the comment before it is passed over and `x` is not reached.
    QTest::newRow("plain text where no reference is read")
        << QByteArray("<!DOCTYPE r [<!ENTITY z \"&#0;\">]><r><!-- &#0; --><![CDATA[&#0;]]><?p &#0;?>x</r>") << "&#0;";
}

void TestPlatform::parseExpandsNoDeclaredEntity()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const XmlParseResult result = parseXml(bytes);
    QVERIFY2(result.document, qPrintable(result.error));
    QCOMPARE(QString::fromUtf8(result.document->document_element().child_value()), text);
}

void TestPlatform::parseTakesDeepNesting()
{
    const int levels = 100000;
    const XmlParseResult result = parseXml(nested(levels));
    QVERIFY2(result.document, qPrintable(result.error));
    QCOMPARE(depthOf(result.document->document_element()), levels - 1);
    // Written out again: every element on its own line, but without an
    // indentation that grows with the square of the depth.
    const QByteArray written = xmlBytes(*result.document);
    // Each element but the innermost takes two lines, one per tag, and the innermost takes one.
    // With 3 levels that is 2 * 2 + 1 = 5 lines.
    QCOMPARE(written.count('\n'), 2 * (levels - 1) + 1);
    // The tags and line ends come to about 9 bytes a level, which leaves room for a small, bounded
    // indentation. One space per level of depth would come to about 10^10 bytes.
    QVERIFY2(written.size() < 16 * levels, QByteArray::number(written.size()).constData());
    const XmlParseResult again = parseXml(written);
    QVERIFY2(again.document, qPrintable(again.error));
    QCOMPARE(depthOf(again.document->document_element()), levels - 1);
}

void TestPlatform::parseReadsUtf16WithByteOrderMark()
{
    const QString text = QStringLiteral("<r a=\"\u00e9t\u00e9\"/>");
    // FF FE is the little-endian mark. utf16() gives the units in the machine's own byte order, so
    // the two agree on a little-endian machine.
    QByteArray bytes("\xff\xfe");
    bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    const XmlParseResult result = parseXml(bytes);
    QVERIFY2(result.document, qPrintable(result.error));
    QCOMPARE(QString::fromUtf8(result.document->document_element().attribute("a").value()),
             QStringLiteral("\u00e9t\u00e9"));
}

void TestPlatform::xmlBytesRoundTrips()
{
    const QByteArray source = readTestFile(examplePath(QStringLiteral("ripple.kvxml")));
    QVERIFY(!source.isEmpty());
    const XmlParseResult first = parseXml(source);
    QVERIFY2(first.document, qPrintable(first.error));
    const QByteArray written = xmlBytes(*first.document);
    const XmlParseResult second = parseXml(written);
    QVERIFY2(second.document, qPrintable(second.error));
    // The comparison is between two written forms, not with the source, whose layout may differ
    // from the writer's. Writing must settle after one pass.
    QCOMPARE(xmlBytes(*second.document), written);
    QVERIFY(written.contains("<!-- Ripple:"));
    // Pretty-printed: every element starts its own line.
    for (const QByteArray& line : written.split('\n'))
        QVERIFY2(line.count('<') <= 1, line.constData());
    QVERIFY(written.contains("\n          <Value value=\"0.250\" />\n"));

    // A control character goes out as a reference, which reads back as it.
    const XmlParseResult control = parseXml("<r a=\"\x1c\">\x01</r>");
    QVERIFY2(control.document, qPrintable(control.error));
    const XmlParseResult again = parseXml(xmlBytes(*control.document));
    QVERIFY2(again.document, qPrintable(again.error));
    QCOMPARE(again.document->document_element().attribute("a").value(), "\x1c");
    QCOMPARE(again.document->document_element().child_value(), "\x01");
}

void TestPlatform::xmlBytesWritesTheDeclarationHeld_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("declared");
    QTest::newRow("declaration") << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><r/>") << true;
    QTest::newRow("none") << QByteArray("<r/>") << false;
}

// A declaration goes out exactly when the document holds one; counting `<?xml` also catches a
// second one written on top of it.
void TestPlatform::xmlBytesWritesTheDeclarationHeld()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, declared);
    const XmlParseResult result = parseXml(bytes);
    QVERIFY2(result.document, qPrintable(result.error));
    const QByteArray written = xmlBytes(*result.document);
    QCOMPARE(written.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"), declared);
    QCOMPARE(written.count("<?xml"), declared ? 1 : 0);
}

void TestPlatform::atomicWriteFailureLeavesNothing_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("name");
    // Each case is a folder inside a fresh temporary folder, so what is left
    // there afterwards can be listed.
    QTest::newRow("folder missing") << "missing" << "out.xml";
    QTest::newRow("folder is a file") << "plain-file" << "out.xml";
    // Here the parent folder can be written to and the target itself is in the way, so a temporary
    // file made beside it would show up if it were left.
    QTest::newRow("target is a folder") << "folder" << "taken";
    QTest::newRow("read-only folder") << "read-only" << "out.xml";
}

void TestPlatform::atomicWriteFailureLeavesNothing()
{
    QFETCH(QString, where);
    QFETCH(QString, name);
    if (where == QLatin1String("read-only") && geteuid() == 0)
        QSKIP("permissions do not stop the superuser");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writeTestFile(dir.filePath(QStringLiteral("plain-file")), "keep");
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("folder/taken/inner")));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("read-only")));
    // Reading and entering stay allowed, so everything() can still list this folder, while
    // creating a file in it fails.
    QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("read-only")),
                                  QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // Lists the temporary folder itself, for the empty name, and the two folders named here.
    // Hidden names count, since a leftover temporary file could be one.
    auto everything = [&dir] {
        QStringList names;
        for (const QString& folder : {QString(), QStringLiteral("folder"), QStringLiteral("read-only")})
            names += QDir(dir.filePath(folder)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        return names;
    };
    const QStringList before = everything();

    QString error;
    const QString path = dir.filePath(where + QLatin1Char('/') + name);
    QVERIFY(!writeFileAtomically(path, "new content", &error));
    QVERIFY(!error.isEmpty());
    QVERIFY2(error.contains(path), qPrintable(error));
    QCOMPARE(everything(), before);
    QCOMPARE(readTestFile(dir.filePath(QStringLiteral("plain-file"))), QByteArray("keep"));
    // Deleting an entry takes write permission on its folder, so it is given back before `dir`
    // removes its tree.
    QFile::setPermissions(dir.filePath(QStringLiteral("read-only")), QFileDevice::ReadOwner
                                                                        | QFileDevice::WriteOwner
                                                                        | QFileDevice::ExeOwner);
}

void TestPlatform::atomicWriteReplacesWhole()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("run.kvxml"));
    const QString plain = dir.filePath(QStringLiteral("plain"));
    // Far longer than the new content, so a write over the old bytes without cutting them off
    // would leave a tail.
    writeTestFile(path, QByteArray(4096, 'x'));
    writeTestFile(plain, "made the ordinary way");

    QString error;
    QVERIFY2(writeFileAtomically(path, "short", &error), qPrintable(error));
    QCOMPARE(readTestFile(path), QByteArray("short"));
    QVERIFY(writeFileAtomically(path, QByteArray(), &error));
    QCOMPARE(QFileInfo(path).size(), 0);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"plain", "run.kvxml"}));
    // Same permissions as any other new file of the user, not the owner-only
    // ones of a temporary file.
    QCOMPARE(QFileInfo(path).permissions(), QFileInfo(plain).permissions());
}

void TestPlatform::atomicWriteOfPiecesKeepsTheirOrder()
{
    // More pieces than one system call takes, empty ones among them.
    std::vector<QByteArray> texts;
    QByteArray expected;
    // Every third piece is empty: 834 of the 2500, which leaves 1666 with text, still more than
    // the 1024 buffers Linux takes in one vectored write. The result starts `1,2,4,5,7,`, so a
    // lost, doubled or swapped piece changes it.
    for (int i = 0; i < 2500; ++i) {
        texts.push_back(i % 3 == 0 ? QByteArray() : QByteArray::number(i) + ',');
        expected += texts.back();
    }
    // The views point into `texts`, which therefore has to be complete before this and must stay
    // unchanged until the write is done.
    const std::vector<QByteArrayView> pieces(texts.begin(), texts.end());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("bth-run-0.kvxml"));
    QString error;
    QVERIFY2(writeFileAtomically(path, pieces, &error), qPrintable(error));
    QCOMPARE(readTestFile(path), expected);
}

// Blanks in front are skipped, then one sign and the decimal digits up to the first other
// character count. Without a digit the value is 0, and one outside 32 bits stops at the nearest
// limit.
void TestPlatform::intValueOfText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    constexpr int max = std::numeric_limits<int32_t>::max();
    constexpr int min = std::numeric_limits<int32_t>::min();

    QTest::newRow("digits then letters") << "42abc" << 42;
    QTest::newRow("letters") << "abc" << 0;
    QTest::newRow("leading blanks, minus") << "  -7" << -7;
    QTest::newRow("plus") << "+3" << 3;
    QTest::newRow("too large") << "99999999999" << max;
    QTest::newRow("too small") << "-99999999999" << min;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("tab and newline") << "\t\n 12" << 12;
    QTest::newRow("largest") << "2147483647" << max;
    QTest::newRow("one beyond largest") << "2147483648" << max;
    QTest::newRow("smallest") << "-2147483648" << min;
    // 400 digits overflow a 64-bit integer and a double as well, so converting to a wider type
    // first would not be enough.
    QTest::newRow("very long digit run") << QString(400, u'9') << max;
    QTest::newRow("very long negative run") << QStringLiteral("-") + QString(400, u'9') << min;
    QTest::newRow("decimal point") << "3.9" << 3;
    QTest::newRow("sign alone") << "-" << 0;
    QTest::newRow("two signs") << "--5" << 0;
    QTest::newRow("blank after sign") << "- 5" << 0;
    QTest::newRow("hexadecimal") << "0x10" << 0;
    QTest::newRow("leading zeros") << "007" << 7;
    // U+0663 is the Arabic-Indic digit three, a digit to Unicode, but it does not count as one
    // here.
    QTest::newRow("digits of another script") << QStringLiteral("\u0663") << 0;
}

void TestPlatform::intValueOfText()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(intValue(text), value);
}

void TestPlatform::joinPathComponent_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("joined");

    QTest::newRow("plain") << "/out" << "img-1.jpg" << "/out/img-1.jpg";
    QTest::newRow("folder ends in slash") << "/out/" << "img-1.jpg" << "/out/img-1.jpg";
    QTest::newRow("slashes both sides") << "/out//" << "//img-1.jpg" << "/out/img-1.jpg";
    // A name that begins with a slash is still joined under the folder and does not replace it as
    // an absolute path.
    QTest::newRow("name stays inside") << "/out" << "/etc/passwd" << "/out/etc/passwd";
    QTest::newRow("root folder") << "/" << "a" << "/a";
    QTest::newRow("relative folder") << "renders/today" << "a.png" << "renders/today/a.png";
    // No slash is added here, since it would turn a relative name into a path from the root.
    QTest::newRow("empty folder") << "" << "a.png" << "a.png";
}

void TestPlatform::joinPathComponent()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, joined);
    // The `::` is needed: inside the class the plain name means this test slot, which hides the
    // function under test.
    QCOMPARE(::joinPathComponent(folder, name), joined);
}

QTEST_MAIN(TestPlatform)
#include "test_platform.moc"
