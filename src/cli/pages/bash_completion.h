#pragma once
// Bash completion for kvbatch-cli, made from its command table: its
// commands, each command's options, and for an operand or an option value
// the files it takes (.kvbatch setups, manifests, folders).

#include <QString>

QString kvbatchCliBashCompletion();
