#pragma once
// Reading a filter file from disk into a document.

#include "core/platform/xml_document.h"

#include <QString>
#include <optional>

// The parsed file at `path`, or the reason it could not be read or parsed,
// in words for the "XML doc parse error:" alert. Only regular files are
// read: a folder, a pipe or a device is refused, never waited on, and so is
// a file larger than 1 GiB, before it is read. Running out of memory while
// reading or parsing is one more such reason. `beside` reads one element
// as the file is parsed, as parseXml() says.
XmlParseResult readFilterFile(const std::optional<QString>& path, const ElementBeside& beside = {});
