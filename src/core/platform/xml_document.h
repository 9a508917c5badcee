#pragma once
// Reading and writing the XML files kvbatch handles. pugixml does the work;
// this adds what it does not give the way kvbatch needs it: a parse that
// keeps comments, processing instructions and the declaration and describes
// a failure by line and column, checked UTF-8, and pretty-printed bytes.

#include "core/platform/content_hash.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <pugixml.hpp>

struct XmlParseResult {
    std::unique_ptr<pugi::xml_document> document;  // null when parsing failed
    QString error;                                 // readable description of the failure
    // contentHash() of the bytes, when there were any. A large file's is
    // worked out on a thread of its own, which keeps a shared copy of the
    // bytes until it is done.
    ContentHash hash;
};

// One element that a caller reads as the document is parsed: the root's
// last child element named `name`. `take` is called with it, or with a null
// node when the root has none, before a document is returned; what it takes
// counts only then. For a large file the element's bytes are also parsed by
// themselves, beside the whole file, and `take` reads that copy on a thread
// of its own; when the copy turns out to be another element than the
// document's, `take` is called once more with the document's own. Either
// way the caller's reading adds little time of its own.
struct ElementBeside {
    const char* name = nullptr;
    std::function<void(pugi::xml_node)> take;
};

// Room for a copy of a file's bytes that pugixml parses in place and frees
// with its document, sparing it a copy of its own; null when there is no
// memory for it.
struct ParseBufferFree {
    void operator()(char* buffer) const { pugi::get_memory_deallocation_function()(buffer); }
};
using ParseBuffer = std::unique_ptr<char, ParseBufferFree>;
ParseBuffer parseBuffer(qsizetype size);

// Parses a whole file's bytes, UTF-8 or (by its byte-order mark or zero
// bytes) UTF-16 or UTF-32. Fails on malformed XML, on bytes that are not
// valid in their encoding, on characters XML 1.0 does not allow, raw or
// referenced, on a reference to any entity but the five predefined ones
// (none is expanded, and nothing outside the bytes is ever read), and on a
// document without a root element. The document's declaration names UTF-8,
// the encoding kvbatch writes it in. `beside` is read as the file is
// parsed. `inPlace`, when given, holds the same bytes as `bytes`, copied as
// they were read; the parse takes it over.
XmlParseResult parseXml(const QByteArray& bytes, const ElementBeside& beside = {}, ParseBuffer inPlace = {});

// The last child of `parent` that is an element named `name`, or none.
pugi::xml_node lastChildElement(pugi::xml_node parent, const char* name);

// The document pretty-printed, each element on its own indented line. Writes
// exactly the declaration the document holds (none when it holds none).
QByteArray xmlBytes(const pugi::xml_document& document);
// Appends `node` to `bytes` as xmlBytes prints it inside a document of no
// great depth, `depth` levels down: how a document too large to hold whole
// goes out, a few nodes at a time.
void appendNodeBytes(QByteArray& bytes, pugi::xml_node node, unsigned int depth);

// "line 3, column 14" (both from 1) of a byte offset into `bytes`.
QString textPosition(const QByteArray& bytes, qsizetype offset);

// An attribute's or element's text as a QString.
inline QString xmlText(const pugi::char_t* text)
{
    return QString::fromUtf8(text);
}
