#pragma once
// Reading and writing the XML files kvbatch handles. pugixml does the work;
// this adds what it does not give the way kvbatch needs it: a parse that
// keeps comments, processing instructions and the declaration and describes
// a failure by line and column, checked UTF-8, and pretty-printed bytes.

#include <QByteArray>
#include <QString>
#include <memory>
#include <pugixml.hpp>

struct XmlParseResult {
    std::unique_ptr<pugi::xml_document> document;  // null when parsing failed
    QString error;                                 // readable description of the failure
    QString hash;                                  // contentHash() of the bytes, when there were any
};

// Parses a whole file's bytes. Fails on malformed XML, on bytes that are not
// valid UTF-8, and on a document without a root element. No entity is
// expanded beyond the five predefined ones and nothing outside the bytes is
// ever read.
XmlParseResult parseXml(const QByteArray& bytes);

// The document pretty-printed, each element on its own indented line. Writes
// exactly the declaration the document holds (none when it holds none).
QByteArray xmlBytes(const pugi::xml_document& document);

// "line 3, column 14" (both from 1) of a byte offset into `bytes`.
QString textPosition(const QByteArray& bytes, qsizetype offset);

// An attribute's or element's text as a QString.
inline QString xmlText(const pugi::char_t* text) { return QString::fromUtf8(text); }
