"""python3 -m train_reader (from scripts/): the same as scripts/train-reader."""

import sys

from .cli import main

sys.exit(main())
