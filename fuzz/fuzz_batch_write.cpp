// Any bytes as the filter file, then a batch of a few frames with every
// record switched on: whatever the filter holds, every file kvbatch writes
// is whole and well-formed XML, to a strict reader too, and a batch that
// reports success has written every file it lists.

#include "fuzz_window.h"
#include "window/controls/controls_panel.h"
#include "window/filter/filter_session.h"
#include "window/options/options_panel.h"
#include "window/paths/paths_panel.h"
#include "window/run/batch_run_presenter.h"
#include "window/run/progress_sheet.h"

#include "core/batch/batch_writer.h"
#include "core/batch/manifest.h"
#include "core/platform/xml_document.h"
#include "window/main_window/main_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>

#include <cstdlib>
#include <cstring>

namespace {

// The batch's choices come from the input too, so the same input always
// makes the same batch: a small generator seeded from its bytes.
class Choices {
public:
    Choices(const uint8_t* data, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
            mState = (mState ^ data[i]) * 1099511628211ull;
    }
    unsigned next(unsigned bound)
    {
        mState = mState * 6364136223846793005ull + 1442695040888963407ull;
        return unsigned((mState >> 33) % bound);
    }
    unsigned seed() const { return unsigned(mState); }

private:
    uint64_t mState = 14695981039346656037ull;
};

// A reader takes the first attribute of a name; a second one of the same
// name would hide what kvbatch wrote, or make the file unreadable to a
// strict parser.
bool attributesUnique(const pugi::xml_document& document)
{
    struct Walker final : pugi::xml_tree_walker {
        bool unique = true;
        bool for_each(pugi::xml_node& node) override
        {
            for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
                for (pugi::xml_attribute b = a.next_attribute(); b; b = b.next_attribute())
                    if (std::strcmp(a.name(), b.name()) == 0)
                        unique = false;
            return unique;
        }
    } walker;
    const_cast<pugi::xml_document&>(document).traverse(walker);
    return walker.unique;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MainWindow& c = fuzzController();
    loadFilterBytes(data, size);
    if (!c.filterSession().document())
        return 0;

    Choices choices(data, size);
    srandom(choices.seed());
    // Random, Sweep, and a mode no editor offers.
    constexpr int32_t kModes[] = {Random, Sweep, 7};
    for (ControlRecord& record : c.filterSession().records()) {
        record.active = 1;
        record.popState = kModes[choices.next(3)];
    }
    c.findChild<QComboBox*>(QStringLiteral("mPresetsPopup"))
        ->setCurrentIndex(
            int(choices.next(unsigned(c.findChild<QComboBox*>(QStringLiteral("mPresetsPopup"))->count()) + 1)) - 1);
    c.findChild<QComboBox*>(QStringLiteral("mFileNameSuffixPopup"))
        ->setCurrentIndex(
            int(choices.next(unsigned(c.findChild<QComboBox*>(QStringLiteral("mFileNameSuffixPopup"))->count()))));
    c.findChild<QComboBox*>(QStringLiteral("mFileTypePopup"))
        ->setCurrentIndex(
            int(choices.next(unsigned(c.findChild<QComboBox*>(QStringLiteral("mFileTypePopup"))->count()))));
    c.findChild<QCheckBox*>(QStringLiteral("mOS_Manifest"))->setChecked(choices.next(2) == 1);

    const QString out = fuzzScratchFolder() + QStringLiteral("/out");
    QDir(out).removeRecursively();
    fuzzCheck(QDir().mkpath(out), "cannot make the output folder");
    c.paths().setOutputPath(out);

    // The files a Start of this window would write.
    BatchSetup setup = c.setupFromWindow();
    setup.frameCount = int32_t(1 + choices.next(4));
    const BatchFiles files = writeBatch(setup, ::random);
    const bool written = files.ok();

    for (const QString& path : files.filesToRemove) {
        if (!QFile::exists(path)) {
            fuzzCheck(!written, "a batch that reports success lacks a file it lists");
            continue;
        }
        const QByteArray bytes = readAll(path);
        fuzzCheck(strictlyWellFormed(bytes), "a strict XML reader refuses a written file");
        const XmlParseResult parsed = parseXml(bytes);
        fuzzCheck(parsed.document != nullptr, "a written file is not readable XML");
        fuzzCheck(attributesUnique(*parsed.document), "a written file has an element with two attributes of one name");
    }
    if (written)
        fuzzCheck(files.filesToRemove.size() == setup.frameCount + 1, "the batch lists another number of files");
    // Whole or absent: nothing half-written stays beside the files.
    const QStringList names = QDir(out).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        const bool known = name == kControlFileName || name == kManifestFileName || name == kManifestSetupFileName
                           || (name.startsWith(QLatin1String("bth-run-")) && name.endsWith(QLatin1String(".kvxml")));
        fuzzCheck(known, "a file that is no batch file was left in the output folder");
    }
    return 0;
}
