// The platform layer: XML parsing and writing, whole-or-absent files, the
// integer value of a text, path joining, and reading the files of a folder
// someone else filled, by each reader of a batch folder's files.

#include "cluster/cluster_files.h"
#include "core/batch/manifest.h"
#include "core/batch/manifest_reader.h"
#include "core/explore/picks_file.h"
#include "core/platform/atomic_file.h"
#include "core/platform/int_value.h"
#include "core/platform/path_join.h"
#include "core/platform/regular_file.h"
#include "core/platform/xml_document.h"
#include "support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Follows first children only and counts the steps down, so a leaf gives 0 and nested(3) gives 2
// when called on the outermost element. It loops instead of recursing, because
// parseTakesDeepNesting calls it on a chain 100000 elements deep, which could exhaust the stack.
int depthOf(pugi::xml_node node)
{
    int depth = 0;
    while (node.first_child()) {
        node = node.first_child();
        ++depth;
    }
    return depth;
}

// A chain of `levels` elements, each the only child of the one before; nested(2) is
// "<a><a></a></a>". There is no white space or text, so the innermost element is empty.
QByteArray nested(int levels)
{
    QByteArray bytes;
    // Seven bytes a level, three for the start tag and four for the end tag, so the two loops
    // below append without the buffer having to grow.
    bytes.reserve(levels * 7 + 16);
    for (int i = 0; i < levels; ++i)
        bytes += "<a>";
    for (int i = 0; i < levels; ++i)
        bytes += "</a>";
    return bytes;
}

// `text` in UTF-16 or UTF-32 of either byte order, with or without its
// byte-order mark; a code unit of 0xD800 in `text` stays a lone surrogate.
QByteArray wide(const QString& text, int unitSize, bool bigEndian, bool byteOrderMark)
{
    // Code units are gathered first, as numbers, and turned into bytes in one place below, so the
    // byte-order mark gets its byte order from the same code as the text.
    QList<char32_t> units;
    if (byteOrderMark)
        units << 0xFEFF;
    // In two-byte units a character past U+FFFF stays the surrogate pair QString holds, and half a
    // pair passes through as it is. In four-byte units toUcs4 joins each pair into one code point.
    if (unitSize == 2) {
        for (const QChar c : text)
            units << c.unicode();
    } else {
        for (const char32_t code : text.toUcs4())
            units << code;
    }
    QByteArray bytes;
    for (const char32_t unit : units) {
        for (int k = 0; k < unitSize; ++k) {
            // For a two-byte unit in big-endian order the shifts are 8, then 0, so '<' becomes 00
            // 3C; in little-endian order they are 0, then 8, which gives 3C 00.
            const int shift = 8 * (bigEndian ? unitSize - 1 - k : k);
            bytes += char((unit >> shift) & 0xFF);
        }
    }
    return bytes;
}

// Little-endian with a byte-order mark, the form the failure rows use when the byte order itself
// is not what they test.
QByteArray utf16(const QString& text)
{
    return wide(text, 2, false, true);
}

// Enough plain elements of two attributes each to make a file past a
// megabyte, the size from which the checks run on threads of their own.
QByteArray largePadding()
{
    // One line is 19 bytes, so 65536 of them make 1245184 bytes, past the 1048576 of a megabyte.
    // Changing the line or the count must keep the product above that, which
    // largeFileRepeatedAttribute checks for its rows.
    return QByteArray("  <p a=\"1\" b=\"2\"/>\n").repeated(64 * 1024);
}

// "line L, column C" of the first `marker` in `bytes`, counted here.
QString positionOf(const QByteArray& bytes, const QByteArray& marker)
{
    // The marker has to occur in `bytes`, past its first byte: a start of -1 would make
    // lastIndexOf below search from the end of the bytes. A marker that also occurs earlier than
    // the element meant would give the wrong place.
    const qsizetype at = bytes.indexOf(marker);
    // On the first line no line break is found, and -1 + 1 gives 0, the start of the bytes.
    const qsizetype lineStart = bytes.lastIndexOf('\n', at - 1) + 1;
    return QStringLiteral("line %1, column %2").arg(bytes.left(at).count('\n') + 1).arg(at - lineStart + 1);
}

}  // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data runs first and fills a
// table, and the slot without that ending then runs once for each row, fetching the columns by
// name. The class has no fields: each test builds its own input and temporary folder, so none
// depends on another having run.
class TestPlatform : public QObject {
    Q_OBJECT
private slots:
    void parseFailureSaysWhere_data();
    void parseFailureSaysWhere();
    void parseKeepsCommentsAndInstructions();
    void parseExpandsNoDeclaredEntity_data();
    void parseExpandsNoDeclaredEntity();
    void parseTakesDeepNesting();
    void parseReadsWideEncodings_data();
    void parseReadsWideEncodings();
    void largeFileRepeatedAttribute_data();
    void largeFileRepeatedAttribute();
    void largeFileParsesWithItsHash();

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

    void regularFileReadUpToItsBound_data();
    void regularFileReadUpToItsBound();
    void batchFolderReadersRefuseWhatIsNoFile_data();
    void batchFolderReadersRefuseWhatIsNoFile();
};

void TestPlatform::parseFailureSaysWhere_data()
{
    // `expected` is only a part of the message. Rows that end at "column" or "line" leave the
    // number after it open, while the others pin the exact place.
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
    // 0xC3 opens a sequence of two bytes, but the next byte is '<', which cannot continue it. The
    // column is that of the opening byte.
    QTest::newRow("truncated sequence") << QByteArray("<a>\xc3</a>") << "UTF-8 at line 1, column 4";
    // 0xC0 0xAF would give '/' if decoded carelessly. UTF-8 allows only the shortest form of a
    // character, so the two bytes are refused.
    QTest::newRow("overlong slash") << QByteArray("<a>\xc0\xaf</a>") << "UTF-8 at line 1, column 4";
    // These three bytes would decode to U+D800, half of a surrogate pair, which is no character of
    // its own in UTF-8.
    QTest::newRow("encoded surrogate") << QByteArray("<a>\xed\xa0\x80</a>") << "UTF-8 at line 1, column 4";
    // The four bytes would decode to U+110000, the first number past the last code point.
    QTest::newRow("beyond U+10FFFF") << QByteArray("<a>\xf4\x90\x80\x80</a>") << "UTF-8 at line 1, column 4";
    // The length is given because the bytes contain NULs: without it QByteArray would stop at the
    // first one, after 8 of the 16 bytes.
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << "UTF-8 at line 1, column 1";
    const QString reference = QStringLiteral("character reference to a character XML does not allow at ");
    QTest::newRow("reference to NUL") << QByteArray("<a>\n ok&#0;</a>") << reference + "line 2, column 4";
    QTest::newRow("reference to NUL in an attribute")
        << QByteArray("<a b=\"&#x0;\"/>") << reference + "line 1, column 7";
    QTest::newRow("reference to a surrogate") << QByteArray("<a>&#xD800;</a>") << reference + "line 1, column 4";
    QTest::newRow("reference beyond U+10FFFF") << QByteArray("<a>&#x110000;</a>") << reference + "line 1, column 4";
    // In 32 bits 0x100000041 would lose its top digit and leave 0x41, the letter A. The value must
    // therefore be checked before or while it grows, not after it has wrapped.
    QTest::newRow("reference that wraps around to A")
        << QByteArray("<a>&#x100000041;</a>") << reference + "line 1, column 4";
    // The reference in the comment is plain text and must be passed over. The start tag takes 3
    // bytes, the comment 13 and "<b>" 3, so the one that counts is at column 20; 1114112 is
    // 0x110000.
    QTest::newRow("reference after one in a comment")
        << QByteArray("<a><!-- &#0; --><b>&#1114112;</b></a>") << reference + "line 1, column 20";
    QTest::newRow("reference after several in plain text")
        << QByteArray("<a><!-- &#0; --><!-- &#0;&#0; --><![CDATA[&#0;]]><?p &#0;?>\n<b>&#0;</b><!-- &#0; --></a>")
        << reference + "line 2, column 4";
    // Written back, each of these would be a reference XML 1.0 forbids.
    QTest::newRow("reference to a control character") << QByteArray("<a>&#1;</a>") << reference + "line 1, column 4";
    // Unit separator is below U+0020 and is none of tab, line feed and carriage return, the only
    // control characters in that range XML 1.0 takes, even when written as a reference.
    QTest::newRow("reference to unit separator in an attribute")
        << QByteArray("<a b=\"&#x1F;\"/>") << reference + "line 1, column 7";
    QTest::newRow("reference to U+FFFE") << QByteArray("<a>&#xFFFE;</a>") << reference + "line 1, column 4";

    const QString character = QStringLiteral("a character XML does not allow at ");
    QTest::newRow("raw control character") << QByteArray("<a>\n<b>\x01</b></a>") << character + "line 2, column 4";
    QTest::newRow("raw control character in an attribute")
        << QByteArray("<a b=\"\x1c\"/>") << character + "line 1, column 7";
    QTest::newRow("raw control character in a comment")
        << QByteArray("<a><!-- \x07 --></a>") << character + "line 1, column 9";
    // As in the row "binary", the length of 9 is needed to carry the NUL and what follows it.
    QTest::newRow("raw NUL") << QByteArray("<a>x\0</a>", 9) << character + "line 1, column 5";
    // The three bytes are well-formed UTF-8 for U+FFFF, so it is the character check that has to
    // refuse them, not the encoding check.
    QTest::newRow("raw U+FFFF") << QByteArray("<a>\xef\xbf\xbf</a>") << character + "line 1, column 4";
    // The scan passes over plain text eight bytes at a time.
    QTest::newRow("raw control character after plain text")
        << QByteArray("<a>plain text,\tthen \x02</a>") << character + "line 1, column 21";
    // "<a>1234" is 7 bytes, so the first byte of the character is the last of one group of eight
    // and the other two fall into the next. A check that looks at each group alone would miss it.
    QTest::newRow("raw U+FFFF across eight bytes")
        << QByteArray("<a>1234\xef\xbf\xbf</a>") << character + "line 1, column 8";

    // Filled by the form of arg that takes both texts at once, so a '%' in the first would not be
    // taken for a place to fill.
    const QString entity = QStringLiteral("a reference to the entity \"%1\", which kvbatch does not expand, at %2");
    QTest::newRow("internal entity") << QByteArray("<!DOCTYPE r [<!ENTITY e \"boom\">]><r>&e;</r>")
                                     << entity.arg("e", "line 1, column 37");
    QTest::newRow("external entity")
        << QByteArray("<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>\n<r>&x;</r>")
        << entity.arg("x", "line 2, column 4");
    // The document itself declares no entity y. The reference is refused by its name alone, so
    // nothing has to be fetched to tell it.
    QTest::newRow("entity of an external DTD")
        << QByteArray("<!DOCTYPE r SYSTEM \"http://kvbatch.invalid/r.dtd\"><r a=\"&y;\"/>")
        << entity.arg("y", "line 1, column 57");
    // Expanded, a is 10 characters, b 100 and c 1000, and each further level would multiply by ten
    // again. The references inside the declarations are not the ones told: the message names the
    // first "&c;" in the content.
    QTest::newRow("exponential entities") << QByteArray(
        "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]><r>&c;&c;&c;</r>")
                                          << entity.arg("c", "line 1, column 131");
    // The name has to match as a whole: "ltx" begins like the predefined "lt" but is another
    // entity. "<r>&amp;" takes 8 bytes, which puts the reference at column 9.
    QTest::newRow("almost a predefined one")
        << QByteArray("<r>&amp;&ltx;</r>") << entity.arg("ltx", "line 1, column 9");
    // The message must carry the whole name, with its hyphen, digit, dot and underscore, rather
    // than stop at the first character that is no letter.
    QTest::newRow("a name of several kinds of characters")
        << QByteArray("<r>&brand-2.x_y;</r>") << entity.arg("brand-2.x_y", "line 1, column 4");

    // pugixml takes these and copies them into every run file; a strict
    // reader refuses them.
    const QString declaration = QStringLiteral("an XML declaration kvbatch cannot write back at line 1, column ");
    QTest::newRow("declaration with a misspelt attribute")
        << QByteArray("<?xml version=\"1.0\" e.coding=\"UTF-8\"?><a/>") << declaration;
    QTest::newRow("declaration of another version") << QByteArray("<?xml version=\"0.0\"?><a/>") << declaration;
    QTest::newRow("declaration out of order")
        << QByteArray("<?xml version=\"1.0\" standalone=\"yes\" encoding=\"UTF-8\"?><a/>") << declaration;
    QTest::newRow("declaration after a comment") << QByteArray("<!-- first -->\n<?xml version=\"1.0\"?><a/>")
                                                 << "an XML declaration kvbatch cannot write back at line 2, column";
    const QString name = QStringLiteral("the name \"%1\" at %2, which kvbatch does not write back");
    // XML reserves the target "xml" in upper and lower case alike, so "XML" cannot name an
    // ordinary instruction.
    QTest::newRow("instruction named like the declaration")
        << QByteArray("<a><?XML x?></a>") << "processing instruction at line 1, column";
    // The two bytes after 'b' are U+00D7, the multiplication sign, which XML does not allow in a
    // name. The column is where the name starts, not where the sign is.
    QTest::newRow("element name past ASCII")
        << QByteArray("<a>\n<b\xc3\x97/></a>") << name.arg(QString::fromUtf8("b\u00d7"), "line 2, column 2");
    // "<a>" and 22 characters of text fill 25 columns, the '<' is the 26th, and the name starts at
    // 27.
    QTest::newRow("element name past ASCII after plain text")
        << QByteArray("<a>plain text, plain text<b\xc3\x97/></a>")
        << name.arg(QString::fromUtf8("b\u00d7"), "line 1, column 27");
    // For an attribute the place told is that of its element's name: 'a' is column 2, while the
    // attribute itself starts at column 4.
    QTest::newRow("attribute name with two colons")
        << QByteArray("<a b::c=\"1\"/>") << name.arg("b::c", "line 1, column 2");
    QTest::newRow("instruction target with a colon")
        << QByteArray("<?xm:l version=\"1.0\"?>\n<a/>") << name.arg("xm:l", "line 1, column 3");
    QTest::newRow("element name starting with a colon")
        << QByteArray("<a><:b/></a>") << name.arg(":b", "line 1, column 5");
    // A namespace-aware reader takes no local part that starts with a digit.
    QTest::newRow("element name whose local part starts with a digit")
        << QByteArray("<a><n:4b/></a>") << name.arg("n:4b", "line 1, column 5");
    QTest::newRow("document type with a stray declaration")
        << QByteArray("<!DOCTYPE a [ <!FOO> ]><a/>")
        << "a document type declaration XML does not allow at line 1, column";
    // The entity is declared and used nowhere, so the document type itself has to be checked, not
    // just the content that follows it.
    QTest::newRow("document type declaring a reference to NUL")
        << QByteArray("<!DOCTYPE r [<!ENTITY z \"&#0;\">]><r/>")
        << "a document type declaration XML does not allow at line 1, column";

    // The same checks in every encoding the parse takes.
    QTest::newRow("UTF-16: reference to NUL") << utf16("<a>\n&#0;</a>") << reference + "line 2, column 1";
    // Without a mark the encoding has to be worked out from the bytes: '<' as 00 3C shows
    // big-endian units of two bytes. Columns count characters here, so the fourth one is column 4
    // although it starts at byte 6.
    QTest::newRow("UTF-16 big-endian without mark: raw control character")
        << wide("<a>\x02</a>", 2, true, false) << character + "line 1, column 4";
    QTest::newRow("UTF-16: entity") << utf16("<a>&brand;</a>") << entity.arg("brand", "line 1, column 4");
    QTest::newRow("UTF-32: reference to a surrogate")
        << wide("<a>&#xDFFF;</a>", 4, false, true) << reference + "line 1, column 4";
    QTest::newRow("UTF-16: lone surrogate") << utf16(QStringLiteral("<a>\nab") + QChar(0xD800) + QStringLiteral("</a>"))
                                            << "bytes that are not valid UTF-16 at line 2, column 3";
    // One extra byte makes the length odd, so the last unit is incomplete.
    QTest::newRow("UTF-16: cut off in a unit") << utf16("<a/>").append('x') << "bytes that are not valid UTF-16 at";
    // The four bytes are U+110000 in big-endian order, matching the order asked of wide(). The
    // byte-order mark takes no column: the four characters of "<a/>" are columns 1 to 4.
    QTest::newRow("UTF-32: past U+10FFFF") << wide("<a/>", 4, true, true).append(QByteArray("\x00\x11\x00\x00", 4))
                                           << "bytes that are not valid UTF-32 at line 1, column 5";
}

void TestPlatform::parseFailureSaysWhere()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    const XmlParseResult result = parseXml(bytes);
    // A failed parse hands out no document at all, so a caller can test the pointer alone before
    // it uses the result.
    QVERIFY(!result.document);
    QVERIFY2(result.error.contains(expected), qPrintable(result.error));
}

void TestPlatform::parseKeepsCommentsAndInstructions()
{
    // The declaration stands beside the root element, not under it, so it does not appear among
    // the children counted below.
    const XmlParseResult result =
        parseXml("<?xml version=\"1.0\"?>\n<r>\n  <!-- note -->\n  <?tool go?>\n  <e/>\n</r>\n");
    QVERIFY2(result.document, qPrintable(result.error));
    const pugi::xml_node root = result.document->document_element();
    QCOMPARE(root.name(), "r");
    // White space between the elements is not kept as nodes.
    std::vector<pugi::xml_node_type> types;
    for (pugi::xml_node child : root.children())
        types.push_back(child.type());
    // The parentheses around the vector are needed: the preprocessor would split the macro's
    // arguments at the commas inside the braces.
    QCOMPARE(types, (std::vector{pugi::node_comment, pugi::node_pi, pugi::node_element}));
}

void TestPlatform::parseExpandsNoDeclaredEntity_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    // A document that uses any other entity is refused (parseFailureSaysWhere).
    QTest::newRow("predefined and numeric") << QByteArray("<r>&lt;&amp;&#65;&#x42;</r>") << "<&AB";
    // The ends of the ranges XML allows: tab, U+0020 to U+D7FF, U+E000 to U+FFFD, and U+10000 to
    // U+10FFFF. Together with the refused references above, this catches a limit that is off by
    // one.
    QTest::newRow("edges of the characters XML allows")
        << QByteArray("<r>&#x9;&#x20;&#xD7FF;&#xE000;&#xFFFD;&#x10000;&#x10FFFF;</r>")
        << QString::fromUtf8("\t \uD7FF\uE000\uFFFD\U00010000\U0010FFFF");
    // The expected "&e;" is the CDATA section, where an ampersand is plain text; the comment and
    // the instruction hold the same letters and must not be refused either. The "&f;" in the
    // declaration is not expanded, as nothing refers to e.
    QTest::newRow("entities declared, and named where none is read")
        << QByteArray("<!DOCTYPE r [<!ENTITY e \"&f;\">]><r><!-- &e; --><![CDATA[&e;]]><?p &e;?></r>") << "&e;";
    // "&x" is followed by '<' and not by ';', so it is no reference and stays as the two
    // characters it is written with.
    QTest::newRow("an ampersand that starts no reference") << QByteArray("<r>R&amp;D &amp; &x</r>") << "R&D & &x";
    // What the plain names, the declaration and a document type take.
    QTest::newRow("names with a colon, an instruction named xml-") << QByteArray(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n<!DOCTYPE r [<!ENTITY e \"x\">]>"
        "<r xml:lang=\"de\" a_b-c.d=\"1\"><?xml-stylesheet href=\"s\"?>text<k:e/></r>")
                                                                   << "text";
    // A numeric reference needs at least one digit, only digits of its base, and a closing ';'.
    // The hexadecimal mark is a small x, so "&#X41;" stays text instead of becoming 'A'.
    QTest::newRow("not decoded without digits or ';'")
        << QByteArray("<r>&#x;&#;&#12a;&#X41;</r>") << "&#x;&#;&#12a;&#X41;";
    // The expected text is the CDATA section and not "x", because child_value gives the first text
    // or CDATA child.
    QTest::newRow("plain text where no reference is read")
        << QByteArray("<r><!-- &#0; --><![CDATA[&#0;]]><?p &#0;?>x</r>") << "&#0;";
}

void TestPlatform::parseExpandsNoDeclaredEntity()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const XmlParseResult result = parseXml(bytes);
    QVERIFY2(result.document, qPrintable(result.error));
    // child_value looks only at the direct children of the root, and gives the first that is text
    // or CDATA; what follows in the same element is not compared.
    QCOMPARE(QString::fromUtf8(result.document->document_element().child_value()), text);
}

void TestPlatform::parseTakesDeepNesting()
{
    // Deep enough that code which calls itself once for each level is likely to run out of stack,
    // in the parse, in the writing and in the freeing of the document.
    const int levels = 100000;
    const XmlParseResult result = parseXml(nested(levels));
    QVERIFY2(result.document, qPrintable(result.error));
    // depthOf counts steps below the root, so 100000 elements give 99999.
    QCOMPARE(depthOf(result.document->document_element()), levels - 1);
    // Written out again: every element on its own line, but without an
    // indentation that grows with the square of the depth.
    const QByteArray written = xmlBytes(*result.document);
    // The innermost element has no child and takes one line; each of the other 99999 takes one for
    // its start tag and one for its end tag, 199999 in all.
    QCOMPARE(written.count('\n'), 2 * (levels - 1) + 1);
    // A start tag and an end tag with their line breaks are 9 bytes a level, which leaves 7 a
    // level for indentation. One blank for each level of depth would come to about ten thousand
    // million bytes.
    QVERIFY2(written.size() < 16 * levels, QByteArray::number(written.size()).constData());
    const XmlParseResult again = parseXml(written);
    QVERIFY2(again.document, qPrintable(again.error));
    QCOMPARE(depthOf(again.document->document_element()), levels - 1);
}

void TestPlatform::parseReadsWideEncodings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The emoji lies past U+FFFF, so it is two units in UTF-16 and one in UTF-32, and four bytes
    // in the UTF-8 written. The accented letter checks that the bytes are not read as Latin-1.
    const QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\n<r a=\"\u00e9t\u00e9 \U0001F600\"/>");
    // This row and the next name the same encoding in their declaration; only the byte-order mark
    // tells them apart.
    QTest::newRow("UTF-16, byte-order mark") << wide(text.arg("UTF-16"), 2, false, true);
    QTest::newRow("UTF-16 big-endian, byte-order mark") << wide(text.arg("UTF-16"), 2, true, true);
    // With no mark the name says the byte order, which is why it is UTF-16LE here and UTF-32BE in
    // the last row.
    QTest::newRow("UTF-16 without mark") << wide(text.arg("UTF-16LE"), 2, false, false);
    QTest::newRow("UTF-32, byte-order mark") << wide(text.arg("UTF-32"), 4, false, true);
    QTest::newRow("UTF-32 big-endian without mark") << wide(text.arg("UTF-32BE"), 4, true, false);
}

// Read as the text it stands for, and written out as UTF-8 with a
// declaration that says so, which a strict reader takes.
void TestPlatform::parseReadsWideEncodings()
{
    QFETCH(QByteArray, bytes);
    const XmlParseResult result = parseXml(bytes);
    QVERIFY2(result.document, qPrintable(result.error));
    const QString value = QStringLiteral("\u00e9t\u00e9 \U0001F600");
    QCOMPARE(QString::fromUtf8(result.document->document_element().attribute("a").value()), value);

    const QByteArray written = xmlBytes(*result.document);
    // The declaration read named a wide encoding, so it cannot be copied: its name would
    // contradict the UTF-8 bytes that follow.
    QVERIFY2(written.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"), written.constData());
    // A second, independent parser reads the bytes, so a mistake that parseXml and xmlBytes shared
    // would still show.
    QXmlStreamReader reader(written);
    QString read;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement)
            read = reader.attributes().value("a").toString();
    }
    // The loop also ends at an error, so this has to come before the value is compared, or a
    // broken document would show up only as a wrong text.
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    QCOMPARE(read, value);
}

// A large file is walked by several threads, each over a stretch of it,
// and its elements near the top are looked at on their own: what is found
// first in the file is what is told, wherever it lies.
void TestPlatform::largeFileRepeatedAttribute_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    // A marker has to pick out the faulty element as its first occurrence, since positionOf
    // searches from the top; the padding contains none of the markers used here.
    QTest::addColumn<QByteArray>("marker");  // where the element's name starts

    const QByteArray pad = largePadding();
    const QByteArray early = "<early x=\"1\" x=\"2\"/>\n";
    const QByteArray late = "<late x=\"1\" x=\"2\"/>\n";
    QTest::newRow("early") << "<r>\n" + early + pad + "</r>\n"
                           << "x" << QByteArray("early");
    QTest::newRow("late") << "<r>\n" + pad + late + "</r>\n"
                          << "x" << QByteArray("late");
    // Both elements are faulty and far apart in the file. Whichever is found first while the file
    // is checked, the message has to name the one nearer the top.
    QTest::newRow("the earlier of two") << "<r>\n" + early + pad + late + "</r>\n"
                                        << "x" << QByteArray("early");
    // Six elements lie between the root and the faulty one, so looking at the root's children and
    // theirs is not enough.
    QTest::newRow("deep inside")
        << "<r>\n" + pad + "<d><d><d><d><d><d><deep y=\"1\" y=\"2\"/></d></d></d></d></d></d>\n</r>\n"
        << "y" << QByteArray("deep");
    QTest::newRow("on the root") << "<r z=\"1\" z=\"2\">\n" + pad + "</r>\n"
                                 << "z" << QByteArray("r z");
    QTest::newRow("in the declaration")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\" encoding=\"UTF-8\"?>\n<r>\n" + pad + "</r>\n"
        << "encoding" << QByteArray("xml");
    // Two groups, each of them looked at on its own and their children in
    // stretches.
    QTest::newRow("a group before a later group's child")
        << "<r>\n<g x=\"1\" x=\"2\">\n" + pad + "</g>\n<g>\n" + pad + late + "</g>\n</r>\n"
        << "x" << QByteArray("g x");
    // The reverse of the row before: the faulty child is deeper but comes earlier in the file, and
    // the order of the file decides, not the depth.
    QTest::newRow("a group's child before a later group")
        << "<r>\n<g>\n" + pad + late + "</g>\n<g x=\"1\" x=\"2\">\n" + pad + "</g>\n</r>\n"
        << "x" << QByteArray("late");

    // Among elements of one attribute each, which need no walk, whatever
    // separates the two and wherever the quote falls in the bytes.
    const QByteArray single = QByteArray("  <p a=\"1\"/>\n  <q b=\"2\" />\n").repeated(48 * 1024);
    // In the row "in both quotes" another attribute stands between the two of the same name, so
    // comparing neighbours alone would not find the repeat.
    const struct {
        const char* row;
        QByteArray element;
    } separated[] = {
        {"after a space", "<e x=\"1\" x=\"2\"/>"},          {"after a tab", "<e x=\"1\"\tx=\"2\"/>"},
        {"after a line break", "<e x=\"1\"\n   x=\"2\"/>"}, {"after a carriage return", "<e x=\"1\"\r\nx=\"2\"/>"},
        {"in single quotes", "<e x='1' x='2'/>"},           {"in both quotes", "<e x='1' y=\"2\" x=\"3\"/>"},
    };
    for (const auto& row : separated) {
        QTest::newRow(row.row) << "<r>\n" + single + "<g>\n" + row.element + "\n</g>\n" + single + "</r>\n"
                               << "x" << QByteArray("e x");
    }
    // The blanks push the element along one byte at a time, so its quotes fall on each of the
    // eight places within a group once. They also move the name, from column 2 to column 9, which
    // positionOf follows.
    for (int shift = 0; shift < 8; ++shift) {
        QTest::addRow("the quote at byte %d of eight", shift)
            << "<r>\n" + single + QByteArray(shift, ' ') + "<e x=\"1\" x=\"2\"/>\n</r>\n"
            << "x" << QByteArray("e x");
    }
}

void TestPlatform::largeFileRepeatedAttribute()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(QByteArray, marker);
    // Guards the rows themselves: below this size the parse could take its path for small files
    // and the test would pass without reaching what it is for.
    QVERIFY(bytes.size() > 1024 * 1024);
    const XmlParseResult result = parseXml(bytes);
    QVERIFY(!result.document);
    // Compared as a whole, unlike the messages in parseFailureSaysWhere, so the name, the line and
    // the column all have to be right.
    QCOMPARE(result.error, QStringLiteral("attribute \"%1\" appears twice at %2").arg(name, positionOf(bytes, marker)));
}

// The hash of a large file is worked out beside the load; it is the same.
void TestPlatform::largeFileParsesWithItsHash()
{
    // Two groups of more than a megabyte each, so the content is spread over the children of two
    // elements and not all under one.
    const QByteArray bytes = "<r>\n<g>\n" + largePadding() + "</g>\n<g>\n" + largePadding() + "</g>\n</r>\n";
    const XmlParseResult result = parseXml(bytes);
    QVERIFY2(result.document, qPrintable(result.error));
    QCOMPARE(result.hash.text(), contentHash(bytes));
    // The last padding element of the second group, at the far end of the file: its value shows
    // that the load reached the end.
    QCOMPARE(result.document->document_element().last_child().last_child().attribute("b").value(), "2");
}

void TestPlatform::xmlBytesRoundTrips()
{
    const QByteArray source = readTestFile(examplePath(QStringLiteral("ripple.kvxml")));
    // If the example could not be read, this fails here and not later with a puzzling parse error.
    QVERIFY(!source.isEmpty());
    const XmlParseResult first = parseXml(source);
    QVERIFY2(first.document, qPrintable(first.error));
    const QByteArray written = xmlBytes(*first.document);
    const XmlParseResult second = parseXml(written);
    QVERIFY2(second.document, qPrintable(second.error));
    // The second writing is compared with the first and not with the source, because the first one
    // may lay out the white space anew. After that a round trip must change nothing.
    QCOMPARE(xmlBytes(*second.document), written);
    QVERIFY(written.contains("<!-- Ripple:"));
    // Pretty-printed: every element starts its own line.
    for (const QByteArray& line : written.split('\n'))
        QVERIFY2(line.count('<') <= 1, line.constData());
    // The value keeps its closing zero: attributes are carried as text, and turning this one into
    // a number and back would give 0.25.
    QVERIFY(written.contains("\n          <Value value=\"0.250\" />\n"));
}

void TestPlatform::xmlBytesWritesTheDeclarationHeld_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("declaration");  // what the written bytes start with; empty: none
    const QByteArray utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    QTest::newRow("declaration") << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><r/>") << utf8;
    QTest::newRow("none") << QByteArray("<r/>") << QByteArray();
    // A UTF-8 filter's run files keep its declaration byte for byte.
    QTest::newRow("lower-case name, standalone")
        << QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?><r/>")
        << QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n");
    QTest::newRow("no encoding named") << QByteArray("<?xml version=\"1.0\"?><r/>")
                                       << QByteArray("<?xml version=\"1.0\"?>\n");
    // The bytes written are UTF-8 whatever the declaration read said.
    QTest::newRow("Latin-1 read as Latin-1")
        << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r/>") << utf8;
    // The bytes were read as UTF-8 in spite of the name, and the name is then replaced, or a
    // reader of the written file would look for units of two bytes.
    QTest::newRow("UTF-16 named on UTF-8 bytes")
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-16\"?><r/>") << utf8;
}

void TestPlatform::xmlBytesWritesTheDeclarationHeld()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, declaration);
    const XmlParseResult result = parseXml(bytes);
    QVERIFY2(result.document, qPrintable(result.error));
    const QByteArray written = xmlBytes(*result.document);
    // An empty `declaration` matches the start of anything, so for the row "none" it is the count
    // below that proves nothing was written.
    QVERIFY2(written.startsWith(declaration), written.constData());
    QCOMPARE(written.count("<?xml"), declaration.isEmpty() ? 0 : 1);
}

void TestPlatform::atomicWriteFailureLeavesNothing_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("name");
    // Each case is a folder inside a fresh temporary folder, so what is left
    // there afterwards can be listed.
    QTest::newRow("folder missing") << "missing"
                                    << "out.xml";
    // The path goes through an ordinary file, so the folder part exists but cannot hold anything.
    QTest::newRow("folder is a file") << "plain-file"
                                      << "out.xml";
    // "taken" is itself a folder with another one in it, so a file cannot be put in its place,
    // although one can be created beside it. This is the row where a leftover temporary file is
    // likeliest.
    QTest::newRow("target is a folder") << "folder"
                                        << "taken";
    QTest::newRow("read-only folder") << "read-only"
                                      << "out.xml";
}

void TestPlatform::atomicWriteFailureLeavesNothing()
{
    QFETCH(QString, where);
    QFETCH(QString, name);
    // Root may write into a folder whatever its permissions say, so the write would succeed and
    // the row would fail for no fault of the code.
    if (where == QLatin1String("read-only") && geteuid() == 0)
        QSKIP("permissions do not stop the superuser");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writeTestFile(dir.filePath(QStringLiteral("plain-file")), "keep");
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("folder/taken/inner")));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("read-only")));
    // Reading and searching stay allowed, so everything() can still list the folder; only creating
    // a file in it is refused.
    QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("read-only")),
                                  QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // Lists the top folder and the two in which a row may try to write. Hidden entries are
    // included because a temporary file may well have a name that starts with a dot.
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
    // The listing compares names only, so the content of the file that stands where a folder was
    // expected is checked separately.
    QCOMPARE(readTestFile(dir.filePath(QStringLiteral("plain-file"))), QByteArray("keep"));
    // Gives write permission back before `dir` goes out of scope and removes the folders.
    QFile::setPermissions(dir.filePath(QStringLiteral("read-only")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void TestPlatform::atomicWriteReplacesWhole()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("run.kvxml"));
    const QString plain = dir.filePath(QStringLiteral("plain"));
    // Much longer than what replaces it: if the old file were overwritten in place without being
    // cut, the rest of the x's would remain after "short".
    writeTestFile(path, QByteArray(4096, 'x'));
    // A reference for the permissions compared at the end: whatever the user's umask makes of a
    // new file here is what the atomic write has to match.
    writeTestFile(plain, "made the ordinary way");

    QString error;
    QVERIFY2(writeFileAtomically(path, "short", &error), qPrintable(error));
    QCOMPARE(readTestFile(path), QByteArray("short"));
    // Empty content is a valid write and leaves a file of no bytes, not a missing one and not the
    // old text.
    QVERIFY(writeFileAtomically(path, QByteArray(), &error));
    QCOMPARE(QFileInfo(path).size(), 0);
    // The two names come sorted by name. Anything more would be a temporary file left over from
    // one of the two writes.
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
    for (int i = 0; i < 2500; ++i) {
        // Every third piece is empty, beginning with the first, so the file starts "1,2,4,5,7,".
        // The comma keeps the numbers apart, so a piece lost, doubled or out of place changes the
        // text.
        texts.push_back(i % 3 == 0 ? QByteArray() : QByteArray::number(i) + ',');
        expected += texts.back();
    }
    // The views own no bytes: `texts` has to be complete before they are made and stay unchanged
    // until the write is done.
    const std::vector<QByteArrayView> pieces(texts.begin(), texts.end());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("bth-run-0.kvxml"));
    QString error;
    QVERIFY2(writeFileAtomically(path, pieces, &error), qPrintable(error));
    QCOMPARE(readTestFile(path), expected);
}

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
    // A value out of range becomes the nearest limit and does not wrap; the rows at and just past
    // each limit pin where that begins.
    QTest::newRow("too large") << "99999999999" << max;
    QTest::newRow("too small") << "-99999999999" << min;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("tab and newline") << "\t\n 12" << 12;
    QTest::newRow("largest") << "2147483647" << max;
    QTest::newRow("one beyond largest") << "2147483648" << max;
    QTest::newRow("smallest") << "-2147483648" << min;
    // 400 digits overflow a 64-bit sum as well, so adding up first and limiting at the end would
    // not do.
    QTest::newRow("very long digit run") << QString(400, u'9') << max;
    QTest::newRow("very long negative run") << QStringLiteral("-") + QString(400, u'9') << min;
    QTest::newRow("decimal point") << "3.9" << 3;
    QTest::newRow("sign alone") << "-" << 0;
    // After one sign a digit must follow. The second '-' ends the number before it has begun,
    // which gives 0 and not 5 or -5.
    QTest::newRow("two signs") << "--5" << 0;
    QTest::newRow("blank after sign") << "- 5" << 0;
    // Only decimal is read: the 0 counts and the 'x' ends the number, so the result is 0 and not
    // 16.
    QTest::newRow("hexadecimal") << "0x10" << 0;
    QTest::newRow("leading zeros") << "007" << 7;
    // U+0663 is the Arabic-Indic digit three. Qt's own QChar::isDigit accepts it, so the test for
    // a digit has to be limited to '0' to '9'.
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

    QTest::newRow("plain") << "/out"
                           << "img-1.jpg"
                           << "/out/img-1.jpg";
    QTest::newRow("folder ends in slash") << "/out/"
                                          << "img-1.jpg"
                                          << "/out/img-1.jpg";
    // All slashes at the seam go, on both sides, and exactly one is put back.
    QTest::newRow("slashes both sides") << "/out//"
                                        << "//img-1.jpg"
                                        << "/out/img-1.jpg";
    // An absolute name is not taken as a path of its own: its leading slash is dropped, so the
    // result still lies under the folder.
    QTest::newRow("name stays inside") << "/out"
                                       << "/etc/passwd"
                                       << "/out/etc/passwd";
    // Here the folder is nothing but a slash, and removing it must not turn the result into the
    // relative path "a".
    QTest::newRow("root folder") << "/"
                                 << "a"
                                 << "/a";
    QTest::newRow("relative folder") << "renders/today"
                                     << "a.png"
                                     << "renders/today/a.png";
    // With no folder no slash is added, since "/a.png" would point to the root of the file system.
    QTest::newRow("empty folder") << ""
                                  << "a.png"
                                  << "a.png";
}

void TestPlatform::joinPathComponent()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, joined);
    // The leading :: is needed: inside the class the plain name means the test slot, which hides
    // the function of the same name.
    QCOMPARE(::joinPathComponent(folder, name), joined);
}

void TestPlatform::regularFileReadUpToItsBound_data()
{
    QTest::addColumn<QString>("path");  // in a fresh folder, or absolute
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<QString>("error");  // %1 the path; empty when read
    // What openRegularFile says: the same, but for a bound it can only
    // check against the size the system gives as it opens.
    QTest::addColumn<QString>("openError");
    QTest::newRow("empty") << "empty" << qint64(10) << ""
                           << "";
    // The bound is inclusive: ten bytes pass with a bound of ten, and the next row's eleven do
    // not.
    QTest::newRow("at the bound") << "ten" << qint64(10) << ""
                                  << "";
    QTest::newRow("a byte past the bound") << "eleven" << qint64(10) << "%1 is too large to be a test file"
                                           << "%1 is too large to be a test file";
    QTest::newRow("no such file") << "none" << qint64(10) << "%1 cannot be read: No such file or directory"
                                  << "%1 cannot be read: No such file or directory";
    // A file the system says is empty and is not: read to its end all
    // the same, and still no further than the bound.
    QTest::newRow("sized 0, longer") << "/proc/self/status" << qint64(1 << 20) << ""
                                     << "";
    // The one row where the two columns differ. The system gives the size as 0, so opening passes;
    // only reading finds more than 16 bytes.
    QTest::newRow("sized 0, past the bound") << "/proc/self/status" << qint64(16) << "%1 is too large to be a test file"
                                             << "";
}

void TestPlatform::regularFileReadUpToItsBound()
{
    QFETCH(QString, path);
    QFETCH(qint64, maxBytes);
    QFETCH(QString, error);
    QFETCH(QString, openError);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writeTestFile(dir.filePath(QStringLiteral("empty")), QByteArray());
    writeTestFile(dir.filePath(QStringLiteral("ten")), "0123456789");
    writeTestFile(dir.filePath(QStringLiteral("eleven")), "0123456789A");
    // Relative names stand for files in the fresh folder, while "/proc/self/status" is used as it
    // is.
    if (!path.startsWith(u'/'))
        path = dir.filePath(path);

    QFile file;
    const std::optional<QString> notOpened = openRegularFile(path, maxBytes, QStringLiteral("a test file"), file);
    QCOMPARE(notOpened.value_or(QString()), openError.isEmpty() ? QString() : openError.arg(path));
    // The file is open exactly when no error is returned, so a caller needs to look at only one of
    // the two.
    QCOMPARE(file.isOpen(), !notOpened.has_value());
    // Empty when the file was refused, since nothing can be read from a QFile that is not open; it
    // is compared further down only for rows that read without an error.
    const QByteArray opened = file.readAll();

    const RegularFileBytes read = readRegularFile(path, maxBytes, QStringLiteral("a test file"));
    if (!error.isEmpty()) {
        QCOMPARE(read.error.value_or(QString()), error.arg(path));
        // An error comes with no bytes, not with the part read up to the bound.
        QCOMPARE(read.bytes, QByteArray());
        return;
    }
    QCOMPARE(read.error, std::nullopt);
    // The system writes this file afresh for each reading and its numbers may change in between,
    // so only the beginning is compared.
    if (path.startsWith(QLatin1String("/proc/"))) {
        QVERIFY(read.bytes.startsWith("Name:"));
        QVERIFY(opened.startsWith("Name:"));
    } else {
        QCOMPARE(read.bytes, readTestFile(path));
        QCOMPARE(opened, read.bytes);
    }
}

void TestPlatform::batchFolderReadersRefuseWhatIsNoFile_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("placed");
    QTest::addColumn<QString>("error");  // %1 the file's path; empty when it reads

    // Each reader's name, used below to choose the function to call, with the words its message
    // uses for the kind of file.
    const QList<std::pair<QString, QString>> readers{
        {"manifest", "a manifest"}, {"picks", "a picks file"}, {"cluster record", "a cluster batch record"}};
    for (const auto& entry : readers) {
        // Named, not bound: clang before 16 lets no lambda take a binding.
        const QString& reader = entry.first;
        const QString& kind = entry.second;
        const auto row = [&](const char* placed) -> QTestData& {
            return QTest::addRow("%s, %s", qPrintable(reader), placed);
        };
        row("regular file") << reader << "regular file"
                            << "";
        row("link to /dev/zero") << reader << "link to /dev/zero"
                                 << "%1 is not a file.";
        row("pipe no one writes to") << reader << "pipe"
                                     << "%1 is not a file.";
        row("folder") << reader << "folder"
                      << "%1 is a folder, not a file.";
        // Both places are filled in one call, %1 by the text "%1" itself, so it survives for the
        // path that the test fills in later. For the manifest this leaves "%1 is too large to be a
        // manifest."
        row("sparse file of 4 GiB") << reader << "oversize"
                                    << QStringLiteral("%1 is too large to be %2.").arg("%1", kind);
    }
}

// Each reader of a batch folder's files, with a pipe, a device or a folder
// at the file's name: one error naming the file, at once. A pipe that were
// waited on would hang the test, and its time-out fail it.
void TestPlatform::batchFolderReadersRefuseWhatIsNoFile()
{
    QFETCH(QString, reader);
    QFETCH(QString, placed);
    QFETCH(QString, error);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path();
    const QString name = reader == QLatin1String("manifest") ? kManifestFileName
                         : reader == QLatin1String("picks")  ? kPicksFileName
                                                             : kClusterBatchFileName;
    const QString path = ::joinPathComponent(folder, name);

    // Built for all rows but written only for the cluster record's regular file. Its single chunk
    // is the one item counted at the end.
    ClusterBatch batch;
    batch.scheduler = QStringLiteral("slurm");
    batch.outputFolder = folder;
    batch.settings.renderOn = RenderOn::Slurm;
    batch.chunks = {ClusterChunk{0, 0, 3, QStringLiteral("12")}};
    if (placed == QLatin1String("regular file")) {
        // Each of the three contents holds exactly one item: one row under the manifest's heading,
        // one picked frame, or one chunk.
        writeTestFile(path, reader == QLatin1String("manifest")
                                ? csvRow({"frame", "image", "run_file"}) + csvRow({"0", "img-1.jpg", "bth-run-0.kvxml"})
                            : reader == QLatin1String("picks") ? QByteArray(
                                  R"({"format": "kvbatch-picks", "version": 1, "frames": {"0": {"flag": "pick"}}})")
                                                               : clusterBatchBytes(batch));
    } else if (placed == QLatin1String("link to /dev/zero")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    } else if (placed == QLatin1String("pipe")) {
        // Opening a pipe for reading normally waits until someone opens it for writing, and nobody
        // does here. The reader has to find out what it is without that wait.
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (placed == QLatin1String("folder")) {
        QVERIFY(QDir(folder).mkdir(name));
    } else {
        // Reached for "oversize". Resizing only sets the length, so on a file system that supports
        // holes the file takes hardly any space. The cast is needed because 4 << 30 does not fit
        // in an int.
        QFile sparse(path);
        QVERIFY(sparse.open(QIODevice::WriteOnly));
        QVERIFY(sparse.resize(qint64(4) << 30));
    }

    // The three readers report in different forms; the message and the number of items are brought
    // to one form here, so the checks at the end serve all of them.
    std::optional<QString> said;
    qsizetype items = 0;
    if (reader == QLatin1String("manifest")) {
        const ReadManifest read = readManifest(path);
        if (read.error) {
            QCOMPARE(read.error->title, QStringLiteral("Error:"));
            said = read.error->message;
        }
        items = qsizetype(read.manifest.frames.size());
    } else if (reader == QLatin1String("picks")) {
        const ReadPicks read = readPicksFile(path);
        if (read.error) {
            QCOMPARE(read.error->title, QStringLiteral("Error:"));
            said = read.error->message;
        }
        items = read.marks.size();
    } else {
        // Takes the folder and not the file's path as the other two do, and works out the name
        // itself; the error must still name `path`.
        const ReadClusterBatch read = readClusterBatch(folder);
        said = read.error;
        if (!said)
            QVERIFY(read.batch == batch);
        items = qsizetype(read.batch.chunks.size());
    }
    if (error.isEmpty()) {
        QCOMPARE(said, std::nullopt);
        // Shows that the content was really taken in, as a reader that returned neither an error
        // nor any items would pass the line above.
        QCOMPARE(items, qsizetype(1));
    } else {
        // The whole message is compared, with the file's path in it. If the reader reported
        // nothing, the empty text fails the comparison.
        QCOMPARE(said.value_or(QString()), error.arg(path));
    }
}

// Supplies main, which runs the slots. The moc output is included after it because the class with
// Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TestPlatform)
#include "test_platform.moc"
