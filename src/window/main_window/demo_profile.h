#pragma once
// kvbatch --demo: a settings profile of its own, apart from the user's,
// made on first use with the stand-in render tool, the Ripple example and a
// scratch output folder, so Start renders a batch at once. The installed
// kvbatch finds kvbatch-demo-render beside itself and the example among its
// shared files; one run from its build folder finds the build's demo-render
// and the source tree's example.

#include <QString>
#include <optional>

struct DemoProfile {
    QString folder;  // its settings live in folder/kvbatch/kvbatch.conf
    QString tool;    // empty when none was found
    QString filter;  // empty when none was found
    QString output;
};

// Where the demo's tool and example are for a kvbatch in `applicationDir`,
// its profile under `dataHome` (~/.local/share).
DemoProfile findDemoProfile(const QString& applicationDir, const QString& dataHome);

// Points this run's settings at the demo profile, before anything reads
// them, and on its first use writes its paths there; later runs keep what
// was chosen in it. What the alert says when the tool or the example is
// missing (the profile is used all the same, without them).
std::optional<QString> useDemoProfile(const DemoProfile& profile);
