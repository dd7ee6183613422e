"""Trains the engine's learned row reader and exports it to ONNX.

The reader takes one straightened row of plate characters (a 48 x 160 grey
crop, standardised) and gives, for each of 40 columns, scores over the CTC
blank and the 36 plate characters. It learns only from plates this script
renders itself from the fonts of Debian's font packages, in the formats of
the engine's pattern files: several plate styles, what surrounds the
characters on a plate (bands, captions, frames, bolts, stickers),
perspective, blur, noise, low resolution, compression and lighting. Rows that are not plates (grilles, lights, lower-case text,
textures) are taught to read as nothing, so the reader is also the plate
verifier's first test.

Everything is seeded: the same Debian packages and thread count give the
same weights. A run may also go on from a reader made earlier (--init),
with other rows (--seed, --variety) and a gentler schedule (--max-lr);
engine/runtime_data/ocr/reader.md says which runs made the committed one.

    scripts/train-reader [--out engine/runtime_data/ocr] [--steps N]
    scripts/train-reader --init READER.onnx --variety 2 --seed N --max-lr 1e-3
    scripts/train-reader --bf16 ...   # about twice as fast where the processor has bfloat16
    scripts/train-reader --bf16 --pool-first ...   # faster still, other weights

Modules: render (the rows: fonts, plate formats, drawing, degradation, the
worker processes), model (the network, its input, its readings), train (the
loop and checkpoints), export (the ONNX file) and cli (the command line).
"""

# The reader's shape: its input row and its output columns.
HEIGHT, WIDTH, COLUMNS = 48, 160, 40
ALPHABET = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"  # class k + 1; class 0 is the blank
LETTERS = ALPHABET[10:]
DIGITS = ALPHABET[:10]
