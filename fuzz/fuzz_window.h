#pragma once
// What the harnesses share: one application on the offscreen platform and
// one real main window with a Desktop that shows nothing, made once per
// process, with a settings folder and a scratch folder of its own.

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

class MainWindow;

// The controller, its window built and started up (made before the first
// input by LLVMFuzzerInitialize, which fuzz_window.cpp defines for both).
MainWindow& fuzzController();

// A folder that lives as long as the process.
QString fuzzScratchFolder();

// Writes the input as the filter file and has the controller load it. The
// controller keeps what earlier inputs left, as it does when a user loads
// one filter after another.
void loadFilterBytes(const uint8_t* data, size_t size);

// Stops the process with a message when a property does not hold, so
// libFuzzer keeps the input that broke it.
void fuzzCheck(bool holds, const char* what);

// Whether a strict XML reader (QXmlStreamReader, not the pugixml that wrote
// them) takes `bytes` as one well-formed XML 1.0 document, as a render
// tool's reader would: a refusal is a finding.
bool strictlyWellFormed(const QByteArray& bytes);
