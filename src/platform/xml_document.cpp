#include "platform/xml_document.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_comments | pugi::parse_pi
                                   | pugi::parse_declaration | pugi::parse_doctype;

// Line and column (both from 1) of a byte offset.
QString position(const QByteArray& bytes, qsizetype offset)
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

} // namespace

XmlParseResult parseXml(const QByteArray& bytes)
{
    XmlParseResult result;
    if (bytes.isEmpty()) {
        result.error = QStringLiteral("the file is empty");
        return result;
    }
    // Qt's check is much faster; the scan below only finds where it failed.
    if (hasUtf8Encoding(bytes) && !QByteArrayView(bytes).isValidUtf8()) {
        const qsizetype bad = firstInvalidUtf8(bytes);
        if (bad >= 0) {
            result.error = QStringLiteral("bytes that are not valid UTF-8 at %1").arg(position(bytes, bad));
            return result;
        }
    }
    auto document = std::make_unique<pugi::xml_document>();
    const pugi::xml_parse_result parsed =
        document->load_buffer(bytes.constData(), size_t(bytes.size()), kParseOptions, pugi::encoding_auto);
    if (!parsed) {
        result.error = QStringLiteral("%1 at %2").arg(QString::fromUtf8(parsed.description()),
                                                      position(bytes, qsizetype(parsed.offset)));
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
                               .arg(position(bytes, qsizetype(node.offset_debug())));
            return result;
        }
    }
    // traverse() starts below the document, so the declaration's attributes
    // are seen too.
    if (RepeatedAttributeFinder finder; !document->traverse(finder)) {
        result.error = QStringLiteral("attribute \"%1\" appears twice at %2")
                           .arg(finder.name, position(bytes, qsizetype(finder.element.offset_debug())));
        return result;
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
} // namespace

namespace {

// How deep elements nest below `root`, found without recursion.
int nestingDepth(pugi::xml_node root)
{
    int depth = 0;
    int deepest = 0;
    pugi::xml_node node = root.first_child();
    while (node && node != root) {
        if (node.first_child()) {
            node = node.first_child();
            deepest = std::max(deepest, ++depth);
            continue;
        }
        while (node != root && !node.next_sibling()) {
            node = node.parent();
            --depth;
        }
        if (node != root)
            node = node.next_sibling();
    }
    return deepest;
}

// Indentation grows with the square of the depth; past this depth the
// elements still get a line each, only without indentation.
constexpr int kIndentedDepth = 256;

} // namespace

QByteArray xmlBytes(const pugi::xml_document& document)
{
    ByteWriter writer;
    const char* indent = nestingDepth(document) <= kIndentedDepth ? "  " : "";
    document.save(writer, indent, pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
    return std::move(writer.bytes);
}
