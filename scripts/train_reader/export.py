"""The reader as the engine loads it: an ONNX file."""

import copy
import os

import cv2
import numpy as np

from . import HEIGHT, WIDTH
from .model import reader_in_plain_order


def export(model, path):
    """Writes the model in eval mode; a copy in the plain memory layout and
    the plain order of layers is what goes into the file."""
    import torch
    model.eval()
    plain = reader_in_plain_order(copy.deepcopy(model)).to(memory_format=torch.contiguous_format)
    torch.onnx.export(plain, torch.zeros(1, 1, HEIGHT, WIDTH), path, input_names=["row"],
                      output_names=["scores"], opset_version=11, do_constant_folding=True)


def export_checked(model, folder, sample):
    """Writes folder/reader.onnx and reads one input (1 x 1 x H x W) with it
    through OpenCV, as the engine does. Gives the file's path and how far
    OpenCV's scores are from the model's."""
    import torch
    model.eval()
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "reader.onnx")
    export(model, path)
    net = cv2.dnn.readNetFromONNX(path)
    net.setInput(sample.numpy())
    check = net.forward()
    with torch.no_grad():
        expected = model(sample).numpy()
    return path, float(np.abs(check - expected).max())
