"""The reader's network, its input and its plain reading."""

import cv2
import numpy as np

from . import ALPHABET, HEIGHT, WIDTH


def standardise(crop):
    """The reader's input: what engine/RowReader.cpp does to a crop."""
    x = crop.astype(np.float32)
    return (x - x.mean()) / max(float(x.std()), 8.0)


def standardise_all(images):
    """The inputs of many rows (N x 1 x H x W), filled in place: a list of
    standardised rows would hold them twice over."""
    inputs = np.empty((len(images), 1, HEIGHT, WIDTH), np.float32)
    for k, crop in enumerate(images):
        inputs[k, 0] = standardise(crop)
    return inputs


def build_model(batch_norm=True, pool_first=False):
    """The reader. Without batch_norm each convolution has a bias instead:
    the shape an exported reader has, whose normalisation is folded into
    the convolutions, so that training can go on from it. With pool_first
    a block pools right after its convolution, before normalisation and
    activation: the same layers and parameters, a quarter of the work in
    those two (see reader_in_plain_order)."""
    import torch.nn as nn

    def block(cin, cout, kernel=(3, 3), padding=(1, 1), pool=None):
        layers = [nn.Conv2d(cin, cout, kernel, padding=padding, bias=not batch_norm)]
        if pool and pool_first:
            layers.append(nn.MaxPool2d(pool))
        if batch_norm:
            layers.append(nn.BatchNorm2d(cout))
        layers.append(nn.ReLU())
        if pool and not pool_first:
            layers.append(nn.MaxPool2d(pool))
        return layers

    layers = (block(1, 16, pool=2) +                           # 24 x 80
              block(16, 32, pool=2) +                          # 12 x 40
              block(32, 64) + block(64, 64, pool=(2, 1)) +     # 6 x 40
              block(64, 96) + block(96, 96, pool=(2, 1)) +     # 3 x 40
              block(96, 128, (3, 1), (0, 0)) +                # 1 x 40
              block(128, 128, (1, 5), (0, 2)) + block(128, 128, (1, 5), (0, 2)) +
              [nn.Conv2d(128, len(ALPHABET) + 1, 1)])          # N x 37 x 1 x 40
    return nn.Sequential(*layers)


def load_exported(model, path):
    """Sets the convolutions of a model built without batch_norm to those of
    an exported reader, read back through OpenCV."""
    import torch
    net = cv2.dnn.readNetFromONNX(path)
    blobs = [net.getLayer(net.getLayerId(n)).blobs for n in net.getLayerNames()]
    blobs = [b for b in blobs if len(b) == 2]
    convs = [m for m in model if isinstance(m, torch.nn.Conv2d)]
    if len(blobs) != len(convs):
        raise SystemExit(f"{path}: {len(blobs)} convolutions, the reader has {len(convs)}")
    with torch.no_grad():
        for conv, (weight, bias) in zip(convs, blobs):
            conv.weight.copy_(torch.from_numpy(weight).reshape(conv.weight.shape))
            conv.bias.copy_(torch.from_numpy(bias).reshape(-1))


def reader_in_plain_order(model):
    """The model with each pooling moved back behind its normalisation and
    activation, so that the exported file has the shape of every other
    reader (normalisation folded into the convolutions). The maximum
    commutes with both wherever the normalisation's scale is positive; a
    block where it is not keeps its order."""
    import torch.nn as nn
    layers = list(model)
    out, i = [], 0
    while i < len(layers):
        window = layers[i:i + 3]
        if (len(window) == 3 and isinstance(window[0], nn.MaxPool2d) and isinstance(window[1], nn.BatchNorm2d)
                and isinstance(window[2], nn.ReLU)):
            norm = window[1]
            scale = norm.weight / (norm.running_var + norm.eps).sqrt()
            if bool((scale > 0).all()):
                out += [norm, window[2], window[0]]
                i += 3
                continue
            print(f"layer {i}: a normalisation scale is not positive; its pooling stays first", flush=True)
        out.append(layers[i])
        i += 1
    return nn.Sequential(*out)


def greedy(scores):
    """Best path of one output (37 x 40): the reading without format rules."""
    best = scores.argmax(axis=0)
    out, previous = [], 0
    for k in best:
        if k != previous and k != 0:
            out.append(ALPHABET[k - 1])
        previous = k
    return "".join(out)
