#!/usr/bin/env python3
"""Convert Silero VAD v6 ONNX weights into the ggml detector model whisper.cpp loads.

Usage:
    python3 tools/silero_onnx_to_ggml.py INPUT.onnx OUTPUT.bin [--check-sha256 HEX]

whisper.cpp ships a converter that starts from the PyTorch package of Silero
VAD; only the ONNX export is available to us, so this script rebuilds the same
file from the ONNX graph. The result is byte-identical to the upstream
ggml-silero-v6.2.0.bin, which lets the set-up script pin it by SHA-256.

Runs on Debian 12's system Python with python3-onnx and python3-numpy only.
"""

import argparse
import hashlib
import os
import struct
import sys
import tempfile
import time

GGML_FILE_MAGIC = 0x67676D6C  # "ggml"; whisper.cpp rejects anything else

MODEL_TYPE = "silero-16k"
# The ONNX export carries no version metadata; the weights are Silero 6.2.0,
# and whisper.cpp only logs this triple, it never branches on it.
DEFAULT_VERSION = "6.2.0"

WINDOW_SAMPLES = 512   # 32 ms at 16 kHz
CONTEXT_SAMPLES = 64   # samples carried over from the previous window

ENCODER_IN = (129, 128, 64, 64)
ENCODER_OUT = (128, 64, 64, 128)
KERNEL_SIZE = 3
LSTM_INPUT = 128
LSTM_HIDDEN = 128
FINAL_CONV_IN = 128
FINAL_CONV_OUT = 1

# Shape of the STFT basis of the 16 kHz branch; the 8 kHz branch has
# (130, 1, 128). Used to tell the two apart whatever the graph calls them.
STFT_16K_SHAPE = (258, 1, 256)

TYPE_F32 = 0
TYPE_F16 = 1

# Tensors in the order whisper.cpp's converter writes them (the STFT basis
# comes last there, although the loader creates it first). Each entry: the
# PyTorch module path (the ggml name is GGML_NAME_PREFIX + path), its PyTorch
# shape, and the ggml type. Convolution kernels, the final 1x1 convolution and the
# STFT basis (also used as a convolution kernel) are half precision; biases
# and the LSTM are single precision.
TENSORS = []
for _i in range(len(ENCODER_IN)):
    TENSORS.append((f"encoder.{_i}.reparam_conv.weight",
                    (ENCODER_OUT[_i], ENCODER_IN[_i], KERNEL_SIZE), TYPE_F16))
    TENSORS.append((f"encoder.{_i}.reparam_conv.bias", (ENCODER_OUT[_i],), TYPE_F32))
TENSORS += [
    # PyTorch nn.LSTMCell layout: gates stacked i, f, g, o with separate input
    # and recurrent biases, which is the order the loader's graph slices.
    # The exports keep these tensors under their PyTorch names and build the
    # ONNX LSTM node's packed W/R/B (gate order i, o, f, c; biases
    # concatenated) from them inside the graph, so taking the named tensors
    # needs no gate reshuffling, whereas reading W/R/B would.
    ("decoder.rnn.weight_ih", (4 * LSTM_HIDDEN, LSTM_INPUT), TYPE_F32),
    ("decoder.rnn.weight_hh", (4 * LSTM_HIDDEN, LSTM_HIDDEN), TYPE_F32),
    ("decoder.rnn.bias_ih", (4 * LSTM_HIDDEN,), TYPE_F32),
    ("decoder.rnn.bias_hh", (4 * LSTM_HIDDEN,), TYPE_F32),
    ("decoder.decoder.2.weight", (FINAL_CONV_OUT, FINAL_CONV_IN, 1), TYPE_F16),
    ("decoder.decoder.2.bias", (FINAL_CONV_OUT,), TYPE_F32),
    ("stft.forward_basis_buffer", STFT_16K_SHAPE, TYPE_F16),
]
GGML_NAME_PREFIX = "_model."


class ConversionError(Exception):
    pass


def ggml_dims(key, shape):
    """Dimensions as written to the file, innermost first (ggml order).

    The upstream converter squeezes every tensor except the STFT basis before
    reversing its shape, so size-1 axes vanish: the final convolution weight
    (1, 128, 1) becomes one-dimensional [128] and its bias (1,) becomes a
    zero-dimensional tensor with no dims at all. The loader treats missing
    dims as 1, and the digest depends on reproducing this exactly.
    """
    if key == "stft.forward_basis_buffer":
        return list(reversed(shape))
    return list(reversed([d for d in shape if d != 1]))


def collect_named_tensors(graph, numpy_helper, onnx, found):
    """Gather every constant tensor in the graph, walking into If/Loop bodies.

    The exports keep weights either as initializers or as Constant nodes
    nested inside the sample-rate If branches, under names such as
    "If_0_then_branch__Inline_0__encoder.0.reparam_conv.weight".
    """
    for init in graph.initializer:
        found.append((init.name, numpy_helper.to_array(init)))
    for node in graph.node:
        if node.op_type == "Constant":
            for attr in node.attribute:
                if attr.name == "value" and attr.type == onnx.AttributeProto.TENSOR:
                    found.append((node.output[0], numpy_helper.to_array(attr.t)))
        for attr in node.attribute:
            if attr.type == onnx.AttributeProto.GRAPH:
                collect_named_tensors(attr.g, numpy_helper, onnx, found)
            elif attr.type == onnx.AttributeProto.GRAPHS:
                for sub in attr.graphs:
                    collect_named_tensors(sub, numpy_helper, onnx, found)


def group_by_prefix(named):
    """Map each name prefix (one per model copy) to {module path: array}.

    A tensor belongs to a copy when its name ends with a known module path,
    preceded by nothing or a separator; the rest of the name is the prefix
    ("", "model.", "model_8k.", "If_0_else_branch__Inline_0__", ...).
    """
    keys = [k for k, _, _ in TENSORS]
    groups = {}
    for name, array in named:
        for key in keys:
            if name == key or (name.endswith(key) and name[-len(key) - 1] in "._/"):
                prefix = name[: len(name) - len(key)]
                groups.setdefault(prefix, {})[key] = array
                break
    return groups


def pick_16k_weights(groups):
    """Choose the copy whose STFT basis has the 16 kHz shape.

    Exports come with an 8 kHz copy beside it (then/else branch of an If, or a
    "model_8k." prefix), and which If branch holds which rate is not stable
    across exports, so the shape decides rather than the name.
    """
    basis = "stft.forward_basis_buffer"
    candidates = [tensors for tensors in groups.values()
                  if basis in tensors and tuple(tensors[basis].shape) == STFT_16K_SHAPE]
    if not candidates:
        raise ConversionError(
            "no 16 kHz STFT basis of shape %s found; is this a Silero VAD v5/v6 ONNX file?"
            % (STFT_16K_SHAPE,))
    # Prefer a complete set; build_model_bytes reports what a partial one lacks.
    candidates.sort(key=len, reverse=True)
    return candidates[0]


def build_model_bytes(weights, version):
    import numpy as np

    try:
        major, minor, patch = (int(p) for p in version.split("."))
    except ValueError:
        raise ConversionError("version must look like MAJOR.MINOR.PATCH, got %r" % version)

    out = bytearray()

    def i32(*values):
        out.extend(struct.pack("<%di" % len(values), *values))

    i32(GGML_FILE_MAGIC)
    type_bytes = MODEL_TYPE.encode("utf-8")
    i32(len(type_bytes))
    out.extend(type_bytes)
    i32(major, minor, patch)
    i32(WINDOW_SAMPLES, CONTEXT_SAMPLES)
    i32(len(ENCODER_IN))
    for cin, cout in zip(ENCODER_IN, ENCODER_OUT):
        i32(cin, cout, KERNEL_SIZE)
    i32(LSTM_INPUT, LSTM_HIDDEN)
    i32(FINAL_CONV_IN, FINAL_CONV_OUT)

    missing = [key for key, _, _ in TENSORS if key not in weights]
    if missing:
        raise ConversionError("the ONNX graph lacks these weights: " + ", ".join(missing))

    for key, shape, ggml_type in TENSORS:
        array = np.asarray(weights[key])
        if tuple(array.shape) != shape:
            raise ConversionError("%s has shape %s, expected %s"
                                  % (key, tuple(array.shape), shape))
        if array.dtype != np.float32:
            # Half-precision exports would lose bits before the f16 cast and
            # could never reproduce the reference digest.
            raise ConversionError("%s is %s, expected float32" % (key, array.dtype))
        if not np.isfinite(array).all():
            raise ConversionError("%s contains NaN or infinity" % key)

        dims = ggml_dims(key, shape)
        name = (GGML_NAME_PREFIX + key).encode("utf-8")
        i32(len(dims), len(name), ggml_type)
        i32(*dims)
        out.extend(name)
        # Row-major order of the PyTorch shape is what ggml expects once the
        # dims are reversed, so the data is written as-is. The f16 rounding
        # is numpy's round-to-nearest-even, the same path the upstream tool
        # takes from torch tensors.
        data_type = "<f2" if ggml_type == TYPE_F16 else "<f4"
        out.extend(np.ascontiguousarray(array).astype(data_type).tobytes())

    return bytes(out)


def write_atomically(path, data):
    """Write to a temporary file beside PATH, then rename it into place.

    A crash or full disk must never leave a truncated model where whisper.cpp
    (or the set-up script's digest check) would pick it up.
    """
    directory = os.path.dirname(os.path.abspath(path))
    fd, tmp = tempfile.mkstemp(prefix=os.path.basename(path) + ".", suffix=".part",
                               dir=directory)
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(data)
            f.flush()
            os.fsync(f.fileno())
        os.chmod(tmp, 0o644)
        os.replace(tmp, path)
    except BaseException:
        try:
            os.unlink(tmp)
        except OSError:
            pass
        raise


def convert(input_path, version):
    try:
        import numpy  # noqa: F401
        import onnx
        from onnx import numpy_helper
    except ImportError as e:
        raise ConversionError("%s (install the Debian packages python3-onnx and python3-numpy)" % e)

    if not os.path.isfile(input_path):
        raise ConversionError("input file not found: %s" % input_path)
    try:
        model = onnx.load(input_path)
    except Exception as e:  # onnx raises DecodeError, OSError, ... depending on damage
        raise ConversionError("cannot read %s as an ONNX model: %s" % (input_path, e))

    named = []
    collect_named_tensors(model.graph, numpy_helper, onnx, named)
    weights = pick_16k_weights(group_by_prefix(named))
    return build_model_bytes(weights, version)


def main(argv=None):
    parser = argparse.ArgumentParser(
        description="Convert Silero VAD v6 ONNX weights to whisper.cpp's ggml VAD model.")
    parser.add_argument("input", help="Silero VAD ONNX file (e.g. silero_vad.onnx)")
    parser.add_argument("output", help="ggml model to write (e.g. ggml-silero-v6.2.0.bin)")
    parser.add_argument("--check-sha256", metavar="HEX",
                        help="refuse to write the output unless its SHA-256 equals HEX")
    parser.add_argument("--silero-version", default=DEFAULT_VERSION, metavar="X.Y.Z",
                        help="version recorded in the header (default: %(default)s)")
    args = parser.parse_args(argv)

    started = time.monotonic()
    try:
        data = convert(args.input, args.silero_version)
        digest = hashlib.sha256(data).hexdigest()
        if args.check_sha256 and digest != args.check_sha256.strip().lower():
            raise ConversionError("converted model has SHA-256 %s, expected %s; output not written"
                                  % (digest, args.check_sha256.strip().lower()))
        write_atomically(args.output, data)
    except ConversionError as e:
        print("silero_onnx_to_ggml: error: %s" % e, file=sys.stderr)
        return 1
    except OSError as e:
        print("silero_onnx_to_ggml: error: cannot write %s: %s" % (args.output, e), file=sys.stderr)
        return 1

    print("silero_onnx_to_ggml: wrote %s (%d bytes, sha256 %s) in %.2f s"
          % (args.output, len(data), digest, time.monotonic() - started), file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
