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

// Parses a whole file's bytes, UTF-8 or (by its byte-order mark or zero
// bytes) UTF-16 or UTF-32. Fails on malformed XML, on bytes that are not
// valid in their encoding, on characters XML 1.0 does not allow, raw or
// referenced, on a reference to any entity but the five predefined ones
// (none is expanded, and nothing outside the bytes is ever read), and on a
// document without a root element. The document's declaration names UTF-8,
// the encoding kvbatch writes it in.
//
// `beside`, when given, is called on the calling thread with the document
// once the bytes parse, before the checks that walk the whole tree are done;
// for a large file it runs while those walk on threads of their own, so a
// caller's own reading of the document adds no time of its own. What it
// takes counts only when a document is returned. It must not change the
// document.
XmlParseResult parseXml(const QByteArray& bytes,
                        const std::function<void(const pugi::xml_document&)>& beside = {});

// The document pretty-printed, each element on its own indented line. Writes
// exactly the declaration the document holds (none when it holds none).
QByteArray xmlBytes(const pugi::xml_document& document);

// "line 3, column 14" (both from 1) of a byte offset into `bytes`.
QString textPosition(const QByteArray& bytes, qsizetype offset);

// An attribute's or element's text as a QString.
inline QString xmlText(const pugi::char_t* text) { return QString::fromUtf8(text); }
