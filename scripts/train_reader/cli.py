"""The command line of scripts/train-reader."""

import argparse
import os

from . import __doc__ as description
from .recipe import RECIPES, run_recipe
from .train import has_bf16_arithmetic, run

SCRIPTS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def parser():
    p = argparse.ArgumentParser(prog="train-reader", description=description.split("\n")[0])
    p.add_argument("--out", default=os.path.join(SCRIPTS, "..", "engine", "runtime_data", "ocr"))
    p.add_argument("--samples", type=int, default=240_000, help="rendered training rows")
    p.add_argument("--steps", type=int, default=13_000, help="training steps of 64 rows")
    p.add_argument("--seed", type=int, default=20261212)
    p.add_argument("--threads", type=int, default=2)
    p.add_argument("--init", help="go on training this exported reader (reader.onnx) instead of "
                   "starting afresh; the schedule then peaks at --max-lr")
    p.add_argument("--max-lr", type=float, default=3e-3, help="peak learning rate")
    p.add_argument("--variety", type=int, default=0, choices=(0, 1, 2, 3, 4),
                   help="what the rows show beyond the first reader's: 1 stacked small characters "
                   "between US groups and a second band at the right end of some EU plates, 2 also "
                   "a ring of stars in the EU band, 3 also gate-camera stills: small, soft, "
                   "strongly compressed plates turned up to 8 degrees, 4 also soft photos: plates of middle "
                   "size slightly out of focus")
    p.add_argument("--bf16", action="store_true",
                   help="convolutions in bfloat16 with channels-last tensors: about twice as fast on a "
                   "processor with bfloat16 arithmetic (refused on others), other weights")
    p.add_argument("--pool-first", action="store_true",
                   help="train with each pooling before its normalisation: faster, the same network in "
                   "the exported file, other weights")
    p.add_argument("--checkpoints", help="also export the model every 1000 steps to this folder")
    p.add_argument("--preview", help="write a sheet of rendered rows to this PNG and stop")
    p.add_argument("--recipe", choices=sorted(RECIPES),
                   help="run a named chain of runs instead (shipped: the committed reader); only --out, "
                   "--work and --threads apply")
    p.add_argument("--work", default=os.path.join("/tmp", "train-reader-recipe"),
                   help="the recipe's stages and scripts; a stage already there is not run again")
    return p


def main(argv=None):
    p = parser()
    args = p.parse_args(argv)
    if args.recipe:
        return run_recipe(args.recipe, args.out, args.work, args.threads)
    if args.bf16 and not has_bf16_arithmetic():
        p.error("--bf16: this processor has no bfloat16 arithmetic (avx512_bf16 or amx_bf16); "
                "train without the option")
    return run(args)
