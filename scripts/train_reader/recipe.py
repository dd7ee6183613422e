"""Recipes: the chains of runs that made a reader, as one command.

`scripts/train-reader --recipe shipped` makes engine/runtime_data/ocr/reader.onnx
again. A stage names the commit whose script it runs (None: this checkout's),
so a chain made over several versions of the script gives the same rows and
weights again; such a stage needs the repository's history (git). Each
stage writes its reader into the work folder and is skipped when its reader
is there already, so an interrupted chain goes on where it stopped.
"""

import os
import shutil
import subprocess
import sys
import time

SCRIPTS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Stages of a recipe: (name, commit of the script or None, arguments);
# "{stage}" in an argument is that stage's reader.
RECIPES = {
    "shipped": [
        ("first", "4e0b40e", []),
        ("second", "4e0b40e", ["--init", "{first}", "--variety", "1", "--seed", "20261213", "--steps", "10000",
                               "--max-lr", "1e-3"]),
        ("third", "4e0b40e", ["--init", "{second}", "--variety", "2", "--seed", "20261214", "--steps", "8000",
                              "--max-lr", "5e-4"]),
        ("fourth", "d4c45d6", ["--init", "{third}", "--variety", "3", "--seed", "20261219", "--samples", "200000",
                          "--steps", "10000", "--max-lr", "2e-4", "--bf16"]),
        ("fifth", "2d31b83", ["--init", "{fourth}", "--variety", "4", "--seed", "20261221", "--samples", "150000",
                         "--steps", "7000", "--max-lr", "2e-4", "--bf16"]),
    ],
}


def script_of(commit, work):
    """The train-reader script of the commit (exported once into the work
    folder), or this checkout's."""
    if commit is None:
        return os.path.join(SCRIPTS, "train-reader")
    folder = os.path.join(work, "script-" + commit)
    if not os.path.isdir(folder):
        os.makedirs(folder + ".part", exist_ok=True)
        archive = subprocess.run(["git", "-C", os.path.dirname(SCRIPTS), "archive", commit, "scripts",
                                  "engine/runtime_data"],
                                 check=True, capture_output=True).stdout
        subprocess.run(["tar", "-x", "-C", folder + ".part"], input=archive, check=True)
        os.rename(folder + ".part", folder)
    return os.path.join(folder, "scripts", "train-reader")


def run_recipe(name, out, work, threads):
    """Runs the recipe's stages in turn and copies the last reader to out."""
    readers = {}
    for stage, commit, arguments in RECIPES[name]:
        target = os.path.join(work, stage)
        readers[stage] = os.path.join(target, "reader.onnx")
        if os.path.exists(readers[stage]):
            print(f"recipe {name}: {stage} is made already ({readers[stage]})", flush=True)
            continue
        command = [sys.executable, script_of(commit, work), *[a.format(**readers) for a in arguments],
                   "--threads", str(threads), "--out", target]
        print(f"recipe {name}: {stage}: {' '.join(command)}", flush=True)
        started = time.time()
        subprocess.run(command, check=True)
        print(f"recipe {name}: {stage} took {(time.time() - started) / 60:.0f} minutes", flush=True)
    os.makedirs(out, exist_ok=True)
    shutil.copyfile(readers[RECIPES[name][-1][0]], os.path.join(out, "reader.onnx"))
    print(f"recipe {name}: wrote {os.path.join(out, 'reader.onnx')}")
    return 0
