#!/usr/bin/env python3
"""A batch made from nothing but a filter file, the way a pipeline makes one:
kvbatch-cli lists the filter's rows, writes a setup that varies a few of them,
runs it and follows it by its events alone.

    examples/batch_from_a_filter.py FILTER OUTPUT-FOLDER [RENDER-TOOL]

The first slider or angle is swept over its whole range, the first check box
toggled, the next slider drawn at random; the Variations row keeps the preset's
own number. The batch (8 frames) and its setup, batch.kvbatch, go into
OUTPUT-FOLDER, replacing an earlier batch of this script there. Without
RENDER-TOOL the stand-in build/tools/demo-render/demo-render renders it;
KVBATCH_CLI names another kvbatch-cli than build/src/kvbatch-cli. Exits with
kvbatch-cli's status.
"""

import json
import os
import subprocess
import sys

TREE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CLI = os.environ.get("KVBATCH_CLI", os.path.join(TREE, "build", "src", "kvbatch-cli"))


def cli(*arguments):
    """kvbatch-cli's standard output; its own messages go to our standard error."""
    done = subprocess.run([CLI, *arguments], stdout=subprocess.PIPE, text=True)
    if done.returncode != 0:
        sys.exit(done.returncode)
    return done.stdout


def choose_rows(controls):
    """--vary options for a few of the filter's rows, by the modes each offers."""
    sliders = [row for row in controls if row["type"] in ("Slider", "Angle", "IntSlider")]
    boxes = [row for row in controls if row["type"] == "Checkbox"]
    chosen = []
    if sliders:
        row = sliders[0]
        chosen += ["--vary", "%s=Sweep:%g:%g" % (row["id"], row["lowest"], row["highest"])]
    if boxes:
        chosen += ["--vary", boxes[0]["id"] + "=Toggle"]
    if len(sliders) > 1:
        chosen += ["--vary", sliders[1]["id"] + "=Random"]
    return chosen + ["--off", "##@@##"]


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__.strip().splitlines()[3].strip())
    filter_file, folder = sys.argv[1], os.path.abspath(sys.argv[2])
    tool = sys.argv[3] if len(sys.argv) == 4 else os.path.join(TREE, "build", "tools", "demo-render", "demo-render")
    os.makedirs(folder, exist_ok=True)

    listed = json.loads(cli("controls", filter_file, "--json"))
    print("%s by %s: %d rows, presets %s" % (listed["name"], listed["author"], len(listed["controls"]),
                                            [preset["name"] for preset in listed["presets"]]))
    setup = os.path.join(folder, "batch.kvbatch")
    cli("new", filter_file, "-o", setup, "--tool", tool, "--out", folder, "--frames", "8",
        *choose_rows(listed["controls"]))
    print("setup", setup)

    # One JSON object a line, each as it happens; the last is batch-ended.
    run = subprocess.Popen([CLI, "run", setup, "--events", "json", "--quiet", "--replace"],
                           stdout=subprocess.PIPE, text=True)
    ended = None
    for line in run.stdout:
        event = json.loads(line)
        kind = event["event"]
        if kind == "batch-started":
            print("started: %d frames into %s, seed %d" % (event["frames"], event["folder"], event["seed"]))
        elif kind == "progress" and "framesPerMinute" in event and event["framesDone"] == event["frames"]:
            print("  all %d frames, %.0f a minute" % (event["frames"], event["framesPerMinute"]))
        elif kind == "frame-done":
            print("  frame %d: %s" % (event["frame"], event["image"]))
        elif kind == "chunk-ended":
            print("  chunk %d ended, status %s" % (event["chunk"], event["status"]))
        elif kind == "problem":
            print("  problem: %s %s" % (event["title"], event["message"]))
        elif kind == "batch-ended":
            ended = event
    status = run.wait()
    print("ended: %s, %s of %s images, status %d" % (ended["how"], ended.get("imagesWritten"),
                                                    ended.get("frames"), ended["exitStatus"]))
    sys.exit(status)


if __name__ == "__main__":
    main()
