// kvbatch-pages OUTDIR: writes the manual pages and the bash completion
// the package installs, made from kvbatch-cli's command table at build
// time.

#include "cli/pages/bash_completion.h"
#include "cli/pages/man_pages.h"

#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>

#include <cstdio>

namespace {

// QSaveFile writes to a temporary file and puts it in place only on commit(), so a failure leaves
// a file already at `path` as it was. The folder must exist, as it is not created here.
bool writeFile(const QString& path, const QString& text)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0 && file.commit())
        return true;
    std::fprintf(stderr, "kvbatch-pages: cannot write %s: %s\n", qPrintable(path), qPrintable(file.errorString()));
    return false;
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // The program's own name counts as the first argument, so 2 means exactly one operand.
    if (arguments.size() != 2) {
        std::fputs("usage: kvbatch-pages OUTDIR\n", stderr);
        return 2;
    }
    const QDir out(arguments[1]);
    // The chain stops at the first failure: pages already written stay, later ones are not
    // attempted, and the exit status is 1.
    const bool written = writeFile(out.filePath(QStringLiteral("kvbatch-cli.1")), kvbatchCliManPage())
                         && writeFile(out.filePath(QStringLiteral("kvbatch.1")), kvbatchManPage())
                         && writeFile(out.filePath(QStringLiteral("kvbatch-demo-render.1")), kvbatchDemoRenderManPage())
                         && writeFile(out.filePath(QStringLiteral("kvbatch-cli.bash")), kvbatchCliBashCompletion());
    return written ? 0 : 1;
}
