#pragma once
// One batch, whole: what the window holds when Start is pressed, what a
// setup file keeps, what the command line runs. Texts are as the user typed
// them, check boxes keep their mixed state, the records carry their modes,
// ranges and running values. writeBatch (batch_writer.h) turns it into files.

#include "core/batch/variation_engine.h"
#include "core/filter/control_record.h"
#include "core/problem.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pugi {
class xml_document;
}

// A check box's state, written into the control file as "true", "false" or
// "unknown".
enum CheckState : int32_t { CheckOff = 0, CheckOn = 1, CheckMixed = -1 };
QString checkText(CheckState state);

// Where the random generator stands: seeded with `seed`, then `draws` draws
// taken. Seeding anew and discarding that many draws puts it back there.
struct RandomState {
    uint32_t seed = 0;
    uint64_t draws = 0;
    bool operator==(const RandomState&) const = default;
};
// "1766393400", or "1766393400 after 12 draws".
QString randomStateText(RandomState state);

// The output image format and the options of every format the control file
// carries. Radio titles are written verbatim.
struct FormatOptions {
    int formatIndex = 0;  // 0 JPG, 1 PNG, 2 TIF, 3 TGA; any other writes JPG
    QString jpegQuality = QStringLiteral("90");
    CheckState jpegFullPrecision = CheckOff;
    QString pngBitDepth = QStringLiteral("8");
    CheckState pngTransparency = CheckOff;
    QString pngCompression = QStringLiteral("Best");
    QString tifBitDepth = QStringLiteral("8");
    CheckState tifTransparency = CheckOff;
    CheckState tifFloatFormat = CheckOff;
    QString tifCompression = QStringLiteral("LZW");
    QString tgaBitDepth = QStringLiteral("24");
    CheckState tgaTransparency = CheckOff;
    CheckState tgaFlipRowOrder = CheckOff;
    bool operator==(const FormatOptions&) const = default;
};

// RenderingOptions of the control file; the rest of that block is fixed.
struct RenderOptions {
    CheckState multithreading = CheckOn;
    CheckState dither = CheckOn;
    CheckState progressive = CheckOff;
    CheckState antiAlias = CheckOn;
    CheckState normalMapFlipY = CheckOff;
    bool operator==(const RenderOptions&) const = default;
};

// Where the batch renders, and what a scheduler is asked for when it is a
// cluster. The output folder must then be on a file system the compute nodes
// share: every task reads its control file and run files from there.
enum class RenderOn : int32_t { ThisComputer = 0, Slurm = 1 };

struct ClusterSettings {
    RenderOn renderOn = RenderOn::ThisComputer;
    QString partition;           // empty: the cluster's default partition
    int32_t framesPerTask = 10;  // C: consecutive frames per array task
    int32_t maxRunning = 0;      // M: tasks at once; 0 no limit
    QString timeLimit;           // per task, in the scheduler's form ("30", "1:00:00"); empty none
    int32_t cpusPerTask = 1;
    QString memory;  // per task ("2G"); empty the cluster's default
    QString account;
    QString qos;
    QString extraArguments;  // split like a shell would
    // On this computer: how many render tool processes run at once, each on
    // a chunk of the frames. 1 is one process for the whole batch: a tool
    // may use every core and much memory on its own.
    int32_t jobs = 1;
    bool operator==(const ClusterSettings&) const = default;
};

// A batch whose marks this one was proposed from (Evolve, Suggest): its
// manifest and the frames that served, so the gallery can show where a
// batch came from and Suggest can learn from its ancestors' marks too.
struct ParentBatch {
    QString manifest;  // absolute path of its kvbatch_manifest.csv
    std::vector<int32_t> frames;
    bool operator==(const ParentBatch&) const = default;
};

struct BatchSetup {
    // The filter: its path, the loaded document (shared, never changed; a
    // setup file names the path only), the selected preset menu entry (-1
    // none) and the controls list, the Variations record last.
    std::optional<QString> filterPath;
    std::shared_ptr<const pugi::xml_document> filter;
    QString filterHash;  // contentHash() of the filter file's bytes as loaded
    int presetIndex = 0;
    std::vector<ControlRecord> records;
    // Every new setup sweeps onto To; one opened from a file keeps the rule
    // the file was saved under, so its frames stay the frames it gave.
    SweepRule sweepRule = SweepRule::LandsOnTo;

    // Frames and their names: "<prefix><suffix><extension>".
    int32_t frameCount = 10;
    QString width = QStringLiteral("512");
    QString height = QStringLiteral("512");
    QString prefix = QStringLiteral("img");
    int suffixStyle = 0;  // 0 "-1", 1 "-0001", 2 "-a", 3 "-000001" in 000/ …; any other: no suffix

    std::optional<QString> toolPath;
    std::optional<QString> outputFolder;
    std::optional<QString> inputImage;

    FormatOptions format;
    RenderOptions render;
    ClusterSettings cluster;

    // After the run: delete the run files and the control file, keep the
    // tool's output as a log file, write the manifest beside the images.
    bool cleanup = true;
    bool logFile = true;
    bool manifest = true;

    // With a fixed seed every batch starts from (fixedSeed, 0 draws);
    // without one each batch goes on from where the last one left the
    // generator. `random` is where this batch starts.
    std::optional<uint32_t> fixedSeed;
    RandomState random;

    // The batches this one was proposed from; none for a batch set up by hand.
    std::vector<ParentBatch> parents;

    // Every field alike, the loaded document by identity.
    bool operator==(const BatchSetup&) const = default;
};

// The frame limit of a suffix style: 999 for "-1", 9999 for "-0001", 25 for
// "-a" (the letters a to y), 999999 for "-000001"; none for any other style.
std::optional<int32_t> frameLimitForSuffixStyle(int suffixStyle);

// A setup with active Grid rows renders every combination of them once: its
// frame count becomes their product (gridFrameCount). Refused, leaving the
// setup as it was, when that passes the limit of the setup's suffix style:
// "The grid of Amount (10) × Scale (12) × Invert (2) makes 240 frames, more
// than the 25 the suffix "-a" can name."
std::optional<Problem> applyGridFrameCount(BatchSetup& setup);
