#include "core/platform/xml_document.h"

#include "core/platform/content_hash.h"

#include <algorithm>
#include <cstring>
#include <future>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_comments | pugi::parse_pi
                                   | pugi::parse_declaration | pugi::parse_doctype;

} // namespace

QString textPosition(const QByteArray& bytes, qsizetype offset)
{
    offset = qBound<qsizetype>(0, offset, bytes.size());
    qsizetype line = 1;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < offset; ++i) {
        if (bytes[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    return QStringLiteral("line %1, column %2").arg(line).arg(offset - lineStart + 1);
}

namespace {

// Offset of the first byte that is not valid UTF-8, or -1.
qsizetype firstInvalidUtf8(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        unsigned minimum;
        unsigned code;
        if ((c & 0xE0) == 0xC0) { extra = 1; minimum = 0x80; code = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { extra = 2; minimum = 0x800; code = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { extra = 3; minimum = 0x10000; code = c & 0x07; }
        else return i;
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= n || (p[i + k] & 0xC0) != 0x80)
                return i;
            code = (code << 6) | (p[i + k] & 0x3F);
        }
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return i;
        i += extra + 1;
    }
    return -1;
}

bool hasUtf8Encoding(const QByteArray& bytes)
{
    // UTF-16 and UTF-32 files announce themselves with a byte-order mark or
    // with zero bytes around the first '<'; everything else is taken as UTF-8.
    if (bytes.startsWith("\xFE\xFF") || bytes.startsWith("\xFF\xFE"))
        return false;
    return !(bytes.size() >= 2 && (bytes[0] == '\0' || bytes[1] == '\0'));
}

// The first element in document order that holds two attributes of one
// name, and that name. pugixml takes them, XML does not: a run file copied
// from such a filter would keep the second one beside the value kvbatch
// writes, and a reader that takes the first would never see the frame's
// value. Walked by pugixml itself: a walk through the public node calls
// costs more than the parse.
class RepeatedAttributeFinder : public pugi::xml_tree_walker {
public:
    pugi::xml_node element;
    QString name;

    bool for_each(pugi::xml_node& node) override
    {
        // Most nodes hold one attribute or none; the next of none is none.
        if (!node.first_attribute().next_attribute())
            return true;
        mNames.clear();
        for (pugi::xml_attribute attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute())
            mNames.emplace_back(attribute.name());
        std::sort(mNames.begin(), mNames.end());
        const auto twice = std::adjacent_find(mNames.begin(), mNames.end());
        if (twice == mNames.end())
            return true;
        element = node;
        name = QString::fromUtf8(twice->data(), qsizetype(twice->size()));
        return false;
    }

private:
    std::vector<std::string_view> mNames;
};

// Whether pugixml's decoding of a character reference gives text: NUL cuts
// the text short there, and a surrogate or a number past U+10FFFF gives
// bytes that are not UTF-8. XML allows none of them.
bool decodesToText(quint64 code)
{
    return code != 0 && !(code >= 0xD800 && code <= 0xDFFF) && code <= 0x10FFFF;
}

// Offset of the first character reference at or after `from` that pugixml
// decodes ("&#65;", "&#x41;", up to its ';') into something that is not
// text, or -1. A run file copied from such a filter could not be read.
qsizetype nextBadCharacterReference(const QByteArray& bytes, qsizetype from)
{
    const char* const begin = bytes.constData();
    const char* const end = begin + bytes.size();
    for (const char* p = begin + from; (p = static_cast<const char*>(std::memchr(p, '&', size_t(end - p))));
         ++p) {
        if (end - p < 3 || p[1] != '#')
            continue;
        const bool hex = p[2] == 'x';
        quint64 code = 0;
        int digits = 0;
        const char* q = p + (hex ? 3 : 2);
        for (; q < end; ++q) {
            const char c = *q;
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (hex && (c | ' ') >= 'a' && (c | ' ') <= 'f')
                digit = (c | ' ') - 'a' + 10;
            else
                break;
            code = std::min<quint64>(code * (hex ? 16 : 10) + quint64(digit), 0x110000);
            ++digits;
        }
        // Without digits or without its ';' pugixml leaves it as it stands.
        if (digits > 0 && q < end && *q == ';' && !decodesToText(code))
            return p - begin;
    }
    return -1;
}

// The spans of the comments, CDATA sections, processing instructions and
// the document type declaration, in file order: a reference there is plain
// text.
class LiteralSpans : public pugi::xml_tree_walker {
public:
    explicit LiteralSpans(const QByteArray& bytes) : mBytes(bytes) {}
    // Start and end offsets.
    std::vector<std::pair<qsizetype, qsizetype>> spans;

    bool for_each(pugi::xml_node& node) override
    {
        const char* terminator;
        switch (node.type()) {
        case pugi::node_comment: terminator = "-->"; break;
        case pugi::node_cdata: terminator = "]]>"; break;
        case pugi::node_pi: terminator = "?>"; break;
        case pugi::node_doctype: terminator = nullptr; break;
        default: return true;
        }
        const qsizetype start = qsizetype(node.offset_debug());
        if (start < 0)
            return true;
        qsizetype stop;
        if (terminator) {
            stop = mBytes.indexOf(terminator, start);
        } else {
            // A document type declaration ends where the next node starts.
            const pugi::xml_node next = node.next_sibling();
            stop = next ? qsizetype(next.offset_debug()) : -1;
        }
        spans.emplace_back(start, stop < 0 ? mBytes.size() : stop);
        return true;
    }

private:
    const QByteArray& mBytes;
};

// What the raw bytes show, as offsets; -1 for nothing found.
struct ByteChecks {
    qsizetype invalidUtf8 = -1;
    qsizetype badReference = -1;
    QString hash;
};

// From this size on the byte checks run on a thread of their own; below it
// starting one would cost more than it saves.
constexpr qsizetype kChecksBesideParse = 1 << 20;

} // namespace

XmlParseResult parseXml(const QByteArray& bytes)
{
    XmlParseResult result;
    if (bytes.isEmpty()) {
        result.error = QStringLiteral("the file is empty");
        return result;
    }
    // The checks of the raw bytes need no parse, so on a large file they run
    // beside it. What they find is reported before any parse error.
    const bool utf8 = hasUtf8Encoding(bytes);
    auto checkBytes = [&bytes, utf8] {
        ByteChecks found;
        found.hash = contentHash(bytes);
        if (!utf8)
            return found;
        // Qt's check is much faster; the scan only finds where it failed.
        if (!QByteArrayView(bytes).isValidUtf8())
            found.invalidUtf8 = firstInvalidUtf8(bytes);
        found.badReference = nextBadCharacterReference(bytes, 0);
        return found;
    };
    std::future<ByteChecks> byteChecks =
        std::async(bytes.size() >= kChecksBesideParse ? std::launch::async : std::launch::deferred, checkBytes);
    auto document = std::make_unique<pugi::xml_document>();
    const pugi::xml_parse_result parsed =
        document->load_buffer(bytes.constData(), size_t(bytes.size()), kParseOptions, pugi::encoding_auto);
    const ByteChecks checked = byteChecks.get();
    result.hash = checked.hash;
    if (checked.invalidUtf8 >= 0) {
        result.error = QStringLiteral("bytes that are not valid UTF-8 at %1").arg(textPosition(bytes, checked.invalidUtf8));
        return result;
    }
    if (!parsed) {
        result.error = QStringLiteral("%1 at %2").arg(QString::fromUtf8(parsed.description()),
                                                      textPosition(bytes, qsizetype(parsed.offset)));
        return result;
    }
    if (!document->document_element()) {
        result.error = QStringLiteral("no root element");
        return result;
    }
    // pugixml takes several top-level elements, or character data beside the
    // root, without complaint; neither is one XML document.
    bool seenRoot = false;
    for (pugi::xml_node node : document->children()) {
        const pugi::xml_node_type type = node.type();
        if (type == pugi::node_element && !seenRoot) {
            seenRoot = true;
        } else if (type == pugi::node_element || type == pugi::node_pcdata || type == pugi::node_cdata) {
            result.error = QStringLiteral("content after the root element at %1")
                               .arg(textPosition(bytes, qsizetype(node.offset_debug())));
            return result;
        }
    }
    // traverse() starts below the document, so the declaration's attributes
    // are seen too.
    if (RepeatedAttributeFinder finder; !document->traverse(finder)) {
        result.error = QStringLiteral("attribute \"%1\" appears twice at %2")
                           .arg(finder.name, textPosition(bytes, qsizetype(finder.element.offset_debug())));
        return result;
    }
    // A reference in a comment, say, is plain text there.
    if (checked.badReference >= 0) {
        LiteralSpans literal(bytes);
        document->traverse(literal);
        auto span = literal.spans.cbegin();
        for (qsizetype at = checked.badReference; at >= 0; at = nextBadCharacterReference(bytes, at + 1)) {
            while (span != literal.spans.cend() && span->second <= at)
                ++span;
            if (span == literal.spans.cend() || at < span->first) {
                result.error = QStringLiteral("a character reference to a character XML does not allow at %1")
                                   .arg(textPosition(bytes, at));
                return result;
            }
        }
    }
    result.document = std::move(document);
    return result;
}

namespace {

struct ByteWriter final : pugi::xml_writer {
    QByteArray bytes;
    void write(const void* data, size_t size) override
    {
        bytes.append(static_cast<const char*>(data), qsizetype(size));
    }
};

// Indentation grows with the square of the depth; past this depth the
// elements still get a line each, only without indentation.
constexpr int kIndentedDepth = 256;

// Finds whether nodes nest deeper than kIndentedDepth; stops at the first.
struct DepthProbe final : pugi::xml_tree_walker {
    bool tooDeep = false;
    bool for_each(pugi::xml_node&) override
    {
        tooDeep = depth() > kIndentedDepth;
        return !tooDeep;
    }
};

} // namespace

QByteArray xmlBytes(const pugi::xml_document& document)
{
    ByteWriter writer;
    DepthProbe probe;
    pugi::xml_node(document).traverse(probe);
    const char* indent = probe.tooDeep ? "" : "  ";
    document.save(writer, indent, pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
    return std::move(writer.bytes);
}
