"""Training: the rows as tensors, the loop, held-out readings and checkpoints."""

import ctypes
import os
import time

from . import ALPHABET, COLUMNS
from .export import export, export_checked
from .model import build_model, greedy, load_exported, standardise_all
from .render import preview, render
from .render.fonts import font_files

BATCH = 64
HELD_OUT = 2000  # rendered rows, with the seed after the run's


def has_bf16_arithmetic():
    """Whether the processor has bfloat16 dot products, which oneDNN (PyTorch's
    convolutions on the CPU) uses; elsewhere bfloat16 would be emulated, slowly."""
    try:
        with open("/proc/cpuinfo") as info:
            flags = info.read().split()
    except OSError:
        return False
    return "avx512_bf16" in flags or "amx_bf16" in flags


def keep_freed_memory():
    """Has glibc keep freed memory for the next step instead of handing it
    back: a step allocates and frees tens of megabytes, and fresh pages
    from the system cost a training step up to half its time. The weights
    are the same either way."""
    try:
        libc = ctypes.CDLL("libc.so.6")
    except OSError:
        return
    m_trim_threshold, m_mmap_max = -1, -4
    libc.mallopt(m_trim_threshold, 2**31 - 1)
    libc.mallopt(m_mmap_max, 0)


def run(args):
    """One run as the command line asks: a preview sheet, or rows rendered,
    a reader trained on them and written to args.out."""
    keep_freed_memory()
    import torch

    torch.manual_seed(args.seed)
    torch.set_num_threads(args.threads)
    fonts = font_files()
    started = time.time()
    if args.preview:
        print(" ".join(preview(fonts, args.seed, args.variety, args.preview)))
        return 0
    inputs, targets, val_inputs, val_labels = training_rows(fonts, args, started)

    model = build_model(batch_norm=not args.init, pool_first=args.pool_first)
    if args.init:
        load_exported(model, args.init)
    # A step is bound by the convolutions' arithmetic. In bfloat16 (weights,
    # loss and optimiser stay in single precision) with channels-last tensors
    # it takes about half the time where the processor has bfloat16 arithmetic.
    if args.bf16:
        model = model.to(memory_format=torch.channels_last)
    fit(model, (inputs, targets), (val_inputs, val_labels), args, started)

    path, difference = export_checked(model, args.out, val_inputs[:1])
    print(f"wrote {path}; OpenCV differs from torch by {difference:.2e}; "
          f"{sum(p.numel() for p in model.parameters())} parameters; {time.time() - started:.0f} s in all")
    return 0


def training_rows(fonts, args, started):
    """The training rows' inputs (a tensor) and targets (class tensors), and
    the held-out rows' inputs and readings."""
    import torch
    images, labels = render(fonts, args.samples, args.seed, args.threads, args.variety)
    val_images, val_labels = render(fonts, HELD_OUT, args.seed + 1, args.threads, args.variety)
    print(f"rendered {len(images)} rows from {len(fonts)} font files in {time.time() - started:.0f} s", flush=True)

    inputs = torch.from_numpy(standardise_all(images))
    del images
    targets = [torch.tensor([ALPHABET.index(c) + 1 for c in label], dtype=torch.long) for label in labels]
    val_inputs = torch.from_numpy(standardise_all(val_images))
    return inputs, targets, val_inputs, val_labels


def fit(model, rows, held_out, args, started):
    """Trains the model for args.steps steps of BATCH rows: CTC loss, AdamW
    and a one-cycle schedule peaking at args.max_lr. Every 500 steps (and at
    the last) says how many held-out rows it reads right; every 1000 writes
    a checkpoint to args.checkpoints when given."""
    import torch
    optimiser = torch.optim.AdamW(model.parameters(), lr=args.max_lr, weight_decay=1e-4)
    schedule = torch.optim.lr_scheduler.OneCycleLR(optimiser, max_lr=args.max_lr, total_steps=max(1, args.steps),
                                                   pct_start=0.1)
    ctc = torch.nn.CTCLoss(blank=0, zero_infinity=True)
    generator = torch.Generator().manual_seed(args.seed)
    for step in range(args.steps):
        loss = train_step(model, rows, ctc, generator, args.bf16)
        optimiser.zero_grad()
        loss.backward()
        optimiser.step()
        schedule.step()
        if step % 500 == 0 or step == args.steps - 1:
            right = held_out_read_right(model, *held_out)
            if args.checkpoints and step % 1000 == 0 and step > 0:
                os.makedirs(args.checkpoints, exist_ok=True)
                export(model, os.path.join(args.checkpoints, f"reader-{step}.onnx"))
            print(f"step {step} loss {loss.item():.3f} held-out rows read right {right:.1%} "
                  f"({time.time() - started:.0f} s)", flush=True)


def train_step(model, rows, ctc, generator, bf16):
    """The loss of one batch drawn from rows = (inputs, targets)."""
    import torch
    inputs, targets = rows
    model.train()
    index = torch.randint(0, len(inputs), (BATCH,), generator=generator)
    x = inputs[index]
    # Cheap extra variety per step: a shift of up to 3 pixels and inversion.
    shift = int(torch.randint(-3, 4, (1,), generator=generator))
    x = torch.roll(x, shift, dims=3)
    if torch.rand(1, generator=generator).item() < 0.1:
        x = -x
    if bf16:
        with torch.autocast("cpu", dtype=torch.bfloat16):
            out = model(x.contiguous(memory_format=torch.channels_last)).float()
    else:
        out = model(x)
    out = out.squeeze(2).permute(2, 0, 1).log_softmax(2)  # T x N x C
    tgt = [targets[i] for i in index.tolist()]
    lengths = torch.tensor([len(t) for t in tgt], dtype=torch.long)
    return ctc(out, torch.cat(tgt) if lengths.sum() > 0 else torch.zeros(0, dtype=torch.long),
               torch.full((BATCH,), COLUMNS, dtype=torch.long), lengths)


def held_out_read_right(model, inputs, labels):
    """The share of held-out rows the model reads exactly, without format rules."""
    import torch
    model.eval()
    with torch.no_grad():
        scores = torch.cat([model(inputs[i:i + 256]) for i in range(0, len(inputs), 256)])
    right = sum(greedy(s[:, 0].numpy()) == label for s, label in zip(scores, labels))
    return right / len(labels)
