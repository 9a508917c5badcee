#pragma once
// What kvbatch-cli tells the person running it: one line each on standard
// error, starting with the program's name. The window's alerts arrive here
// as "<title> <message>".

#include "core/problem.h"

#include <QString>

void printMessage(const QString& text);
void printProblem(const Problem& problem);
// "aborted": a batch stopped before it wrote an image, or that cannot say
// how many it wrote.
void printAborted();
// `text` on standard output; false when it could not be written (a full
// disk, a closed pipe), which main() says once on standard error at exit.
bool printOutput(const QString& text);
