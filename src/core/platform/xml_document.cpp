#include "core/platform/xml_document.h"

#include "core/platform/content_hash.h"
#include "core/platform/on_thread.h"

#include <QXmlStreamReader>

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <future>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_comments | pugi::parse_pi | pugi::parse_declaration
                                   | pugi::parse_doctype;

}  // namespace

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
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            minimum = 0x80;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            minimum = 0x800;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            minimum = 0x10000;
            code = c & 0x07;
        } else
            return i;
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

// The encodings pugixml reads besides UTF-8 and Latin-1, by the size and
// byte order of their code units.
struct WideEncoding {
    int unitSize;  // 2 for UTF-16, 4 for UTF-32
    bool bigEndian;
    bool byteOrderMark;
};

// How pugixml's own guess reads `bytes`: UTF-16 and UTF-32 announce
// themselves with a byte-order mark or with zero bytes around the first '<';
// everything else is 8-bit. None for 8-bit input.
std::optional<WideEncoding> wideEncoding(const QByteArray& bytes)
{
    if (bytes.size() < 4)
        return std::nullopt;
    const auto d = [&bytes](int i) { return uchar(bytes[i]); };
    if (d(0) == 0 && d(1) == 0 && d(2) == 0xFE && d(3) == 0xFF)
        return WideEncoding{4, true, true};
    if (d(0) == 0xFF && d(1) == 0xFE && d(2) == 0 && d(3) == 0)
        return WideEncoding{4, false, true};
    if (d(0) == 0xFE && d(1) == 0xFF)
        return WideEncoding{2, true, true};
    if (d(0) == 0xFF && d(1) == 0xFE)
        return WideEncoding{2, false, true};
    if (d(0) == 0 && d(1) == 0 && d(2) == 0 && d(3) == '<')
        return WideEncoding{4, true, false};
    if (d(0) == '<' && d(1) == 0 && d(2) == 0 && d(3) == 0)
        return WideEncoding{4, false, false};
    if (d(0) == 0 && d(1) == '<')
        return WideEncoding{2, true, false};
    if (d(0) == '<' && d(1) == 0)
        return WideEncoding{2, false, false};
    return std::nullopt;
}

// `bytes` in `encoding` as UTF-8. Not `complete` when a code unit stands
// for no character (a lone surrogate, a number past U+10FFFF, a unit cut
// off at the end): `utf8` then holds the text before it.
struct Utf8Text {
    QByteArray utf8;
    bool complete = true;
};
Utf8Text wideToUtf8(const QByteArray& bytes, WideEncoding encoding)
{
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype size = bytes.size();
    const int unit = encoding.unitSize;
    auto unitAt = [&](qsizetype at) {
        char32_t value = 0;
        for (int k = 0; k < unit; ++k)
            value = (value << 8) | p[at + (encoding.bigEndian ? k : unit - 1 - k)];
        return value;
    };
    QString text;
    text.reserve(size / unit);
    qsizetype at = encoding.byteOrderMark ? unit : 0;
    for (; at + unit <= size; at += unit) {
        char32_t code = unitAt(at);
        if (unit == 2 && code >= 0xD800 && code <= 0xDBFF) {
            const char32_t low = at + 2 * unit <= size ? unitAt(at + unit) : 0;
            if (low < 0xDC00 || low > 0xDFFF)
                break;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            at += unit;
        } else if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            break;
        }
        if (QChar::requiresSurrogates(code)) {
            text += QChar(QChar::highSurrogate(code));
            text += QChar(QChar::lowSurrogate(code));
        } else {
            text += QChar(char16_t(code));
        }
    }
    return Utf8Text{text.toUtf8(), at == size};
}

struct CharacterScan {
    // Offset of the first character XML 1.0 allows nowhere in a document,
    // raw or in a comment alike: a control character other than tab, line
    // feed and carriage return, or U+FFFE or U+FFFF; -1 for none.
    qsizetype forbidden = -1;
    // Whether the text holds a byte past ASCII or a colon: only then can a
    // name be one that is not plain (isPlainName).
    bool oddNamesPossible = false;
};

// The scan of `bytes`, which are UTF-8.
CharacterScan scanCharacters(const QByteArray& bytes)
{
    CharacterScan scan;
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype n = bytes.size();
    constexpr quint64 kOnes = 0x0101010101010101ull;
    constexpr quint64 kHigh = 0x8080808080808080ull;
    qsizetype i = 0;
    while (i < n) {
        // Most of a filter is printable ASCII without a colon: eight such
        // bytes are passed over at once, found by the carries of one
        // subtraction (a byte past ASCII, below space, or a colon stops it).
        // The scan runs beside the parse and must not take longer.
        if (i + 8 <= n) {
            quint64 word;
            std::memcpy(&word, p + i, sizeof word);
            const quint64 colons = word ^ (kOnes * ':');
            const quint64 odd = (word & kHigh) | ((word - kOnes * 0x20) & ~word & kHigh)
                                | ((colons - kOnes) & ~colons & kHigh);
            if (odd == 0) {
                i += 8;
                continue;
            }
        }
        for (const qsizetype end = std::min(n, i + 8); i < end; ++i) {
            const uchar c = p[i];
            if (c >= 0x20 && c < 0x80 && c != ':')
                continue;
            if (c >= 0x20) {
                scan.oddNamesPossible = true;
                // U+FFFE and U+FFFF are EF BF BE and EF BF BF.
                if (c != 0xEF || i + 2 >= n || p[i + 1] != 0xBF || (p[i + 2] != 0xBE && p[i + 2] != 0xBF))
                    continue;
            } else if (c == '\t' || c == '\n' || c == '\r') {
                continue;
            }
            scan.forbidden = i;
            return scan;
        }
    }
    return scan;
}

// Whether a name is one every XML reader takes, whichever edition of the
// name rules it follows: ASCII letters, digits, '.', '-' and '_', starting
// with a letter or '_', and at most one ':' inside, followed by a letter or
// '_' as a namespace-aware reader wants the local part to start. pugixml
// takes any byte past ASCII and a colon anywhere, which a run file must not
// carry.
bool isPlainName(const char* name)
{
    const auto letter = [](char c) { return ((c | ' ') >= 'a' && (c | ' ') <= 'z') || c == '_'; };
    if (!letter(*name))
        return false;
    bool colon = false;
    for (const char* p = name + 1; *p; ++p) {
        const char c = *p;
        if (c == ':' && !colon && letter(p[1])) {
            colon = true;
            continue;
        }
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '-' && c != '.')
            return false;
    }
    return true;
}

// The first node in document order with a name that is not plain, or a
// processing instruction that claims the declaration's name.
class OddNameFinder : public pugi::xml_tree_walker {
public:
    pugi::xml_node node;
    QString name;

    bool for_each(pugi::xml_node& at) override
    {
        if (at.type() == pugi::node_pi) {
            // With namespaces, a colon is allowed in no instruction's target.
            if (!isPlainName(at.name()) || std::strchr(at.name(), ':') || qstricmp(at.name(), "xml") == 0)
                return found(at, at.name());
        } else if (at.type() == pugi::node_element) {
            if (!isPlainName(at.name()))
                return found(at, at.name());
            for (pugi::xml_attribute attribute = at.first_attribute(); attribute;
                 attribute = attribute.next_attribute())
                if (!isPlainName(attribute.name()))
                    return found(at, attribute.name());
        }
        return true;
    }

private:
    bool found(pugi::xml_node at, const char* odd)
    {
        node = at;
        name = QString::fromUtf8(odd);
        return false;
    }
};

// The document's declaration when it is not one a strict reader takes and
// kvbatch writes back: at the very start, version 1.0, then at most an
// encoding (of any name: kvbatch writes UTF-8 and says so) and a
// standalone, in that order. pugixml takes any attributes anywhere on top.
pugi::xml_node oddDeclaration(const pugi::xml_document& document, const QByteArray& text)
{
    bool first = true;
    for (pugi::xml_node node : document.children()) {
        const bool declaration = node.type() == pugi::node_declaration;
        if (declaration && !(first && (text.startsWith("<?xml") || text.startsWith("\xEF\xBB\xBF<?xml"))))
            return node;
        first = false;
        if (!declaration)
            continue;
        pugi::xml_attribute attribute = node.first_attribute();
        if (std::strcmp(attribute.name(), "version") != 0 || std::strcmp(attribute.value(), "1.0") != 0)
            return node;
        attribute = attribute.next_attribute();
        if (attribute && std::strcmp(attribute.name(), "encoding") == 0)
            attribute = attribute.next_attribute();
        if (attribute && std::strcmp(attribute.name(), "standalone") == 0) {
            if (std::strcmp(attribute.value(), "yes") != 0 && std::strcmp(attribute.value(), "no") != 0)
                return node;
            attribute = attribute.next_attribute();
        }
        if (attribute)
            return node;
    }
    return {};
}

// The document type declaration when a strict reader refuses it: pugixml
// takes any text between its brackets, and copies it into every run file.
// Only its well-formedness counts, not what it declares.
pugi::xml_node oddDoctype(const pugi::xml_document& document)
{
    for (pugi::xml_node node : document.children()) {
        if (node.type() != pugi::node_doctype)
            continue;
        QXmlStreamReader reader("<!DOCTYPE " + QByteArray(node.value()) + "><" + document.document_element().name()
                                + "/>");
        reader.setNamespaceProcessing(false);
        while (!reader.atEnd())
            reader.readNext();
        if (reader.hasError())
            return node;
    }
    return {};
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

    // Also `node` itself, which traverse() leaves out.
    bool walk(pugi::xml_node node) { return for_each(node) && node.traverse(*this); }

private:
    std::vector<std::string_view> mNames;
};

// A repeated attribute: the element and the name, and where the element is.
struct RepeatedAttribute {
    pugi::xml_node element;
    QString name;
    qsizetype offset = -1;
};

// The first repeated attribute of the subtrees `parts` (in document order),
// walked one after the other.
std::optional<RepeatedAttribute> firstRepeatedIn(std::span<const pugi::xml_node> parts)
{
    RepeatedAttributeFinder finder;
    for (const pugi::xml_node part : parts) {
        if (!finder.walk(part))
            return RepeatedAttribute{finder.element, finder.name, qsizetype(finder.element.offset_debug())};
    }
    return std::nullopt;
}

// The offsets of the quotes in `text` that may close an attribute another
// one follows, in order. pugixml takes a second attribute only after the
// first one's closing quote, white space and a name: a quote, white space,
// then anything but '/', '>' or '?' is each such place, and more. Most
// elements of a filter hold one attribute or none, so most of a large
// document has none of these, and need not be walked for a repeated one.
// None when there are too many to be worth keeping, one in every
// kBytesPerLaterAttribute bytes: the walk then covers all.
constexpr qsizetype kBytesPerLaterAttribute = 256;

// Those of the quotes of the `n` bytes at `p` that lie in [from, to), in
// order, added to `quotes`; false as soon as they are more than `most`.
bool laterAttributeQuotesIn(const uchar* p, qsizetype n, qsizetype from, qsizetype to, size_t most,
                            std::vector<qsizetype>& quotes)
{
    const auto laterAttributeAfter = [p, n](qsizetype quote) {
        qsizetype at = quote + 1;
        while (at < n && p[at] <= ' ')
            ++at;
        return at > quote + 1 && at < n && p[at] != '/' && p[at] != '>' && p[at] != '?';
    };
    constexpr quint64 kOnes = 0x0101010101010101ull;
    constexpr quint64 kLow = 0x7F7F7F7F7F7F7F7Full;
    constexpr quint64 kHigh = ~kLow;
    // The high bit of each byte of `word` that is zero, exactly: no borrow
    // runs from one byte into the next.
    const auto zeroBytes = [](quint64 word) { return ~(((word & kLow) + kLow) | word | kLow); };
    qsizetype i = from;
    // Eight bytes at a time, beside the eight that follow each by one: a
    // quote in the first word and white space at the same place in the
    // second are a quote before white space.
    for (; i + 8 <= to && i + 9 <= n; i += 8) {
        quint64 word;
        quint64 next;
        std::memcpy(&word, p + i, sizeof word);
        std::memcpy(&next, p + i + 1, sizeof next);
        const quint64 quoteBytes = zeroBytes(word ^ (kOnes * '"')) | zeroBytes(word ^ (kOnes * '\''));
        // Bytes up to a space: their low seven bits do not reach 0x21 and
        // their high bit is clear.
        const quint64 spaceBytes = ~(((next & kLow) + kOnes * (0x80 - 0x21)) | next) & kHigh;
        for (quint64 pairs = quoteBytes & spaceBytes; pairs; pairs &= pairs - 1) {
            const qsizetype quote = i + qsizetype(std::countr_zero(pairs) / 8);
            if (laterAttributeAfter(quote))
                quotes.push_back(quote);
        }
        if (quotes.size() > most)
            return false;
    }
    for (; i < to; ++i) {
        if ((p[i] == '"' || p[i] == '\'') && laterAttributeAfter(i))
            quotes.push_back(i);
    }
    return quotes.size() <= most;
}

// A scan of a large file takes most of its parse on one thread: it is
// scanned in stretches, by a few threads at once.
std::optional<std::vector<qsizetype>> laterAttributeQuotes(const QByteArray& text)
{
    const auto* p = reinterpret_cast<const uchar*>(text.constData());
    const qsizetype n = text.size();
    const size_t most = size_t(n / kBytesPerLaterAttribute);
    constexpr qsizetype kThreads = 4;
    const auto scan = [p, n, most](qsizetype stretch) {
        std::vector<qsizetype> quotes;
        const bool few = laterAttributeQuotesIn(p, n, n * stretch / kThreads, n * (stretch + 1) / kThreads, most,
                                                quotes);
        return few ? std::optional(std::move(quotes)) : std::nullopt;
    };
    std::vector<std::future<std::optional<std::vector<qsizetype>>>> others;
    for (qsizetype stretch = 1; stretch < kThreads; ++stretch)
        others.push_back(onThread([scan, stretch] { return scan(stretch); }));
    std::optional<std::vector<qsizetype>> quotes = scan(0);
    for (auto& other : others) {
        const std::optional<std::vector<qsizetype>> more = other.get();
        if (quotes && more && quotes->size() + more->size() <= most)
            quotes->insert(quotes->end(), more->begin(), more->end());
        else
            quotes.reset();
    }
    return quotes;
}

// The first element in document order with a repeated attribute, or none;
// `size` is the length of the text parsed. A small document is walked here.
// Of a large one, a walk of the whole would cost about half the parse: it
// is cut into subtrees, each a stretch of the bytes, and a few threads walk
// them, only those that hold one of `laterAttributes` (what
// laterAttributeQuotes() gave) when there are such.
std::optional<RepeatedAttribute> firstRepeatedAttribute(const pugi::xml_document& document, qsizetype size, bool large,
                                                        const std::optional<std::vector<qsizetype>>& laterAttributes)
{
    std::vector<pugi::xml_node> parts(document.begin(), document.end());
    if (!large)
        return firstRepeatedIn(parts);

    constexpr int kThreads = 4;
    // Subtrees no longer than half a stretch, by where each starts in the
    // bytes: only a longer one is cut into its children, so a list of
    // thousands of small elements is no thousands of parts to place. The
    // nodes above the subtrees are checked here, each before its children.
    // Without those offsets one walk does it all.
    const qsizetype longest = std::max<qsizetype>(1, size / (2 * kThreads));
    std::vector<pugi::xml_node> above;
    std::vector<qsizetype> starts;
    bool placed = true;
    for (int depth = 0; placed; ++depth) {
        starts.clear();
        for (const pugi::xml_node part : parts)
            starts.push_back(qsizetype(part.offset_debug()));
        placed = std::find(starts.begin(), starts.end(), -1) == starts.end();
        if (!placed || depth == 4)
            break;
        std::vector<pugi::xml_node> below;
        bool cut = false;
        for (size_t i = 0; i < parts.size(); ++i) {
            const qsizetype end = i + 1 < parts.size() ? starts[i + 1] : size;
            if (end - starts[i] <= longest || !parts[i].first_child()) {
                below.push_back(parts[i]);
                continue;
            }
            above.push_back(parts[i]);
            below.insert(below.end(), parts[i].begin(), parts[i].end());
            cut = true;
        }
        if (!cut)
            break;
        parts = std::move(below);
    }
    if (parts.empty() || !placed || !std::is_sorted(starts.begin(), starts.end()))
        return firstRepeatedIn(std::vector<pugi::xml_node>(document.begin(), document.end()));

    std::optional<RepeatedAttribute> first;
    RepeatedAttributeFinder aboveFinder;
    for (pugi::xml_node node : above) {
        const qsizetype offset = qsizetype(node.offset_debug());
        if (!aboveFinder.for_each(node) && (!first || offset < first->offset))
            first = RepeatedAttribute{aboveFinder.element, aboveFinder.name, offset};
    }
    // A subtree's attributes lie between its start and the next one's; one
    // with no place for a second attribute there has no repeated one.
    std::vector<pugi::xml_node> walked;
    std::vector<qsizetype> walkedStarts;
    qsizetype walkedBytes = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        const qsizetype end = i + 1 < parts.size() ? starts[i + 1] : size;
        if (laterAttributes) {
            const auto quote = std::lower_bound(laterAttributes->begin(), laterAttributes->end(), starts[i]);
            if (quote == laterAttributes->end() || *quote >= end)
                continue;
        }
        walked.push_back(parts[i]);
        walkedStarts.push_back(walkedBytes);
        walkedBytes += end - starts[i];
    }
    // As many threads as the bytes to walk are stretches; the first stretch
    // is walked here.
    const qsizetype stretch = std::max<qsizetype>(1, size / kThreads);
    const qsizetype threads = std::clamp<qsizetype>((walkedBytes + stretch - 1) / stretch, 1, kThreads);
    std::vector<std::future<std::optional<RepeatedAttribute>>> walks;
    size_t from = 0;
    for (qsizetype thread = 1; thread <= threads && from < walked.size(); ++thread) {
        const qsizetype until = walkedBytes * thread / threads;
        size_t to = from + 1;
        while (to < walked.size() && (thread == threads || walkedStarts[to] < until))
            ++to;
        const auto walk = [part = std::span<const pugi::xml_node>(walked.data() + from, to - from)] {
            return firstRepeatedIn(part);
        };
        walks.push_back(thread == 1 ? std::async(std::launch::deferred, walk) : onThread(walk));
        from = to;
    }
    for (auto& walk : walks) {
        std::optional<RepeatedAttribute> found = walk.get();
        if (found && (!first || found->offset < first->offset))
            first = std::move(found);
    }
    return first;
}

// Whether a character reference stands for a character XML 1.0 allows:
// pugixml decodes any number, and NUL would cut the text short there, a
// surrogate or a number past U+10FFFF would give bytes that are not UTF-8,
// and a control character would be written back as the same reference.
bool decodesToText(quint64 code)
{
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF)
           || (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

bool isNameStart(char c)
{
    const uchar u = uchar(c);
    return ((u | ' ') >= 'a' && (u | ' ') <= 'z') || u == '_' || u == ':' || u >= 0x80;
}

bool isNameCharacter(char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// The name of the entity referenced at `p` ("&brand;" gives "brand"), when
// it is none of the five XML predefines; empty otherwise. pugixml leaves
// such a reference as text, and writes it back as "&amp;brand;", another
// text; expanding it would let a filter grow without bound.
QByteArrayView undefinedEntityAt(const char* p, const char* end)
{
    if (end - p < 3 || !isNameStart(p[1]))
        return {};
    const char* q = p + 1;
    while (q < end && isNameCharacter(*q))
        ++q;
    if (q == end || *q != ';')
        return {};
    const QByteArrayView name(p + 1, q - p - 1);
    for (const char* predefined : {"lt", "gt", "amp", "apos", "quot"}) {
        if (name == predefined)
            return {};
    }
    return name;
}

// Offset of the first reference at or after `from` that a run file could
// not carry as the filter means it, or -1: a character reference that
// pugixml decodes ("&#65;", "&#x41;", up to its ';') into a character XML
// does not allow, or a reference to an entity other than the predefined ones.
qsizetype nextBadReference(const QByteArray& bytes, qsizetype from)
{
    const char* const begin = bytes.constData();
    const char* const end = begin + bytes.size();
    for (const char* p = begin + from; (p = static_cast<const char*>(std::memchr(p, '&', size_t(end - p)))); ++p) {
        if (!undefinedEntityAt(p, end).isEmpty())
            return p - begin;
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
    explicit LiteralSpans(const QByteArray& bytes)
        : mBytes(bytes)
    {
    }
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
    CharacterScan characters;
    qsizetype badReference = -1;
};

// Whether a declaration's encoding name means UTF-8.
bool namesUtf8(const char* name)
{
    return qstricmp(name, "UTF-8") == 0 || qstricmp(name, "UTF8") == 0;
}

// Reads the first element `beside.name` of `text` by its bytes alone,
// parsed by themselves, and lets `beside.take` read it: where its name is in
// `text`, or -1 when those bytes are not that one element. The document's
// own element is the same when it is the root's last of that name and its
// name is at the same place: a parse from the same byte on reads the same
// subtree, whatever comes before and after it.
qsizetype takeFromOwnBytes(const QByteArray& text, const ElementBeside& beside)
{
    const QByteArray open = '<' + QByteArray(beside.name);
    const QByteArray close = "</" + QByteArray(beside.name) + '>';
    const QByteArrayView view(text);
    qsizetype start = -1;
    for (qsizetype from = 0; (from = view.indexOf(open, from)) >= 0; ++from) {
        const qsizetype after = from + open.size();
        if (after < text.size() && (uchar(text[after]) <= ' ' || text[after] == '>')) {
            start = from;
            break;
        }
    }
    const qsizetype end = start < 0 ? -1 : view.indexOf(close, start);
    if (end < 0)
        return -1;
    pugi::xml_document own;
    if (!own.load_buffer(text.constData() + start, size_t(end + close.size() - start),
                         kParseOptions | pugi::parse_fragment, pugi::encoding_utf8))
        return -1;
    const pugi::xml_node element = own.first_child();
    if (element.type() != pugi::node_element || element.next_sibling() || std::strcmp(element.name(), beside.name) != 0)
        return -1;
    beside.take(element);
    return start + 1;
}

// A copy of `text` for pugixml to parse in place, made by a few threads at
// once; null when there is no memory for it. pugixml's own copy, one
// thread's, takes an eighth of a large parse.
ParseBuffer copyForParse(const QByteArray& text)
{
    ParseBuffer copy = parseBuffer(text.size());
    if (!copy)
        return copy;
    constexpr qsizetype kThreads = 4;
    const auto start = [&text](qsizetype stretch) { return text.size() * stretch / kThreads; };
    const auto copyStretch = [&text, to = copy.get(), start](qsizetype stretch) {
        std::memcpy(to + start(stretch), text.constData() + start(stretch),
                    size_t(start(stretch + 1) - start(stretch)));
    };
    std::vector<std::future<void>> others;
    for (qsizetype stretch = 1; stretch < kThreads; ++stretch)
        others.push_back(onThread([copyStretch, stretch] { copyStretch(stretch); }));
    copyStretch(0);
    for (std::future<void>& other : others)
        other.get();
    return copy;
}

// From this size on the byte checks run on a thread of their own; below it
// starting one would cost more than it saves.
constexpr qsizetype kChecksBesideParse = 1 << 20;

}  // namespace

ParseBuffer parseBuffer(qsizetype size)
{
    return ParseBuffer(
        static_cast<char*>(pugi::get_memory_allocation_function()(size_t(std::max<qsizetype>(size, 1)))));
}

XmlParseResult parseXml(const QByteArray& bytes, const ElementBeside& beside, ParseBuffer inPlace)
{
    XmlParseResult result;
    if (bytes.isEmpty()) {
        result.error = QStringLiteral("the file is empty");
        return result;
    }
    // A UTF-16 or UTF-32 file is checked and parsed as the UTF-8 it stands
    // for, so every check sees every file alike; positions are then those
    // of its text.
    const std::optional<WideEncoding> wide = wideEncoding(bytes);
    QByteArray converted;
    if (wide) {
        Utf8Text utf8 = wideToUtf8(bytes, *wide);
        if (!utf8.complete) {
            result.hash = contentHash(bytes);
            result.error = QStringLiteral("bytes that are not valid UTF-%1 at %2")
                               .arg(wide->unitSize * 8)
                               .arg(textPosition(utf8.utf8, utf8.utf8.size()));
            return result;
        }
        converted = std::move(utf8.utf8);
    }
    const QByteArray& text = wide ? converted : bytes;

    // The checks of the raw bytes need no parse, so on a large file they run
    // beside it. What they find is reported before any parse error.
    const bool large = text.size() >= kChecksBesideParse;
    // Of a large file the hash takes longer than the parse, and the load
    // does not wait for it.
    result.hash = large ? ContentHash::beside(bytes) : ContentHash(contentHash(bytes));
    auto checkBytes = [&text, converted = bool(wide)] {
        ByteChecks found;
        // Qt's check is much faster; the scan only finds where it failed.
        if (!converted && !QByteArrayView(text).isValidUtf8()) {
            found.invalidUtf8 = firstInvalidUtf8(text);
            return found;
        }
        found.characters = scanCharacters(text);
        found.badReference = nextBadReference(text, 0);
        return found;
    };
    std::future<ByteChecks> byteChecks = large ? onThread(checkBytes) : std::async(std::launch::deferred, checkBytes);
    std::future<std::optional<std::vector<qsizetype>>> laterAttributes;
    std::future<qsizetype> ownBytesTaken;
    if (large) {
        laterAttributes = onThread([&text] { return laterAttributeQuotes(text); });
        if (beside.take)
            ownBytesTaken = onThread([&text, &beside] { return takeFromOwnBytes(text, beside); });
    }
    auto document = std::make_unique<pugi::xml_document>();
    const pugi::xml_encoding encoding = wide ? pugi::encoding_utf8 : pugi::encoding_auto;
    // A wide file's copy holds other bytes than the text parsed.
    if (wide)
        inPlace.reset();
    if (!inPlace && large)
        inPlace = copyForParse(text);
    const pugi::xml_parse_result parsed =
        inPlace ? document->load_buffer_inplace_own(inPlace.release(), size_t(text.size()), kParseOptions, encoding)
                : document->load_buffer(text.constData(), size_t(text.size()), kParseOptions, encoding);
    const ByteChecks checked = byteChecks.get();
    if (checked.invalidUtf8 >= 0) {
        result.error =
            QStringLiteral("bytes that are not valid UTF-8 at %1").arg(textPosition(text, checked.invalidUtf8));
        return result;
    }
    if (checked.characters.forbidden >= 0) {
        result.error = QStringLiteral("a character XML does not allow at %1")
                           .arg(textPosition(text, checked.characters.forbidden));
        return result;
    }
    if (!parsed) {
        result.error = QStringLiteral("%1 at %2")
                           .arg(QString::fromUtf8(parsed.description()), textPosition(text, qsizetype(parsed.offset)));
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
                               .arg(textPosition(text, qsizetype(node.offset_debug())));
            return result;
        }
    }
    // The declaration's attributes are seen too.
    if (const std::optional<RepeatedAttribute> twice =
            firstRepeatedAttribute(*document, text.size(), large, large ? laterAttributes.get() : std::nullopt)) {
        result.error = QStringLiteral("attribute \"%1\" appears twice at %2")
                           .arg(twice->name, textPosition(text, qsizetype(twice->element.offset_debug())));
        return result;
    }
    if (const pugi::xml_node declaration = oddDeclaration(*document, text)) {
        result.error = QStringLiteral(
                           "an XML declaration kvbatch cannot write back at %1: it takes <?xml "
                           "version=\"1.0\"?> at the start, with an encoding and standalone after it")
                           .arg(textPosition(text, qsizetype(declaration.offset_debug())));
        return result;
    }
    if (const pugi::xml_node doctype = oddDoctype(*document)) {
        result.error = QStringLiteral("a document type declaration XML does not allow at %1")
                           .arg(textPosition(text, qsizetype(doctype.offset_debug())));
        return result;
    }
    // Plain ASCII with no colon holds no name that could be odd.
    if (checked.characters.oddNamesPossible) {
        if (OddNameFinder finder; !document->traverse(finder)) {
            result.error = QStringLiteral(
                               "the name \"%1\" at %2, which kvbatch does not write back: names are "
                               "ASCII letters, digits, '.', '-', '_' and a ':' inside")
                               .arg(finder.name, textPosition(text, qsizetype(finder.node.offset_debug())));
            return result;
        }
    }
    // A reference in a comment, say, is plain text there.
    if (checked.badReference >= 0) {
        LiteralSpans literal(text);
        document->traverse(literal);
        auto span = literal.spans.cbegin();
        for (qsizetype at = checked.badReference; at >= 0; at = nextBadReference(text, at + 1)) {
            while (span != literal.spans.cend() && span->second <= at)
                ++span;
            if (span != literal.spans.cend() && at >= span->first)
                continue;
            const QByteArrayView entity = undefinedEntityAt(text.constData() + at, text.constData() + text.size());
            if (entity.isEmpty()) {
                result.error = QStringLiteral("a character reference to a character XML does not allow at %1")
                                   .arg(textPosition(text, at));
            } else {
                result.error = QStringLiteral("a reference to the entity \"%1\", which kvbatch does not expand, at %2")
                                   .arg(QString::fromUtf8(entity), textPosition(text, at));
            }
            return result;
        }
    }
    // Whatever the file was read from, kvbatch writes UTF-8: a declaration
    // naming another encoding would make every run file unreadable.
    for (pugi::xml_node node : document->children()) {
        if (node.type() != pugi::node_declaration)
            continue;
        if (pugi::xml_attribute encoding = node.attribute("encoding"); encoding && !namesUtf8(encoding.value()))
            encoding.set_value("UTF-8");
    }
    if (beside.take) {
        const pugi::xml_node element = lastChildElement(document->document_element(), beside.name);
        const qsizetype taken = ownBytesTaken.valid() ? ownBytesTaken.get() : -1;
        // pugixml reads 8-bit text by the encoding its declaration names,
        // which the copy, read as UTF-8, did not.
        if (!element || taken < 0 || qsizetype(element.offset_debug()) != taken
            || parsed.encoding != pugi::encoding_utf8)
            beside.take(element);
    }
    result.document = std::move(document);
    return result;
}

pugi::xml_node lastChildElement(pugi::xml_node parent, const char* name)
{
    for (pugi::xml_node child = parent.last_child(); child; child = child.previous_sibling()) {
        if (child.type() == pugi::node_element && std::strcmp(child.name(), name) == 0)
            return child;
    }
    return {};
}

namespace {

struct AppendingWriter final : pugi::xml_writer {
    QByteArray& bytes;
    explicit AppendingWriter(QByteArray& to)
        : bytes(to)
    {
    }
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

}  // namespace

QByteArray xmlBytes(const pugi::xml_document& document)
{
    QByteArray bytes;
    AppendingWriter writer(bytes);
    DepthProbe probe;
    pugi::xml_node(document).traverse(probe);
    const char* indent = probe.tooDeep ? "" : "  ";
    document.save(writer, indent, pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
    return bytes;
}

void appendNodeBytes(QByteArray& bytes, pugi::xml_node node, unsigned int depth)
{
    AppendingWriter writer(bytes);
    node.print(writer, "  ", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8, depth);
}
