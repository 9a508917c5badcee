#pragma once
// The manual pages kvbatch(1), kvbatch-cli(1) and kvbatch-demo-render(1),
// in roff. kvbatch-cli's is
// made from its command table, the one its --help is made from, so the two
// always say the same.

#include <QString>

QString kvbatchCliManPage();
QString kvbatchManPage();
QString kvbatchDemoRenderManPage();
