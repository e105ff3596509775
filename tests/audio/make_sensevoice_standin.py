#!/usr/bin/python3
"""Writes a tiny stand-in for the SenseVoice model: model.int8.onnx and tokens.txt.

It has the real model's inputs, outputs and metadata, so sherpa-onnx loads and
runs it exactly like the real one, but its answer is fixed: after the four
tag tokens that the recognizer strips, one token naming the language id the
recognizer passed in ("AUTO", "ZH", "EN", ...) and the word "word" -- or
nothing at all when the audio is silent.

    /usr/bin/python3 make_sensevoice_standin.py OUTPUT_FOLDER

Needs Debian's python3-onnx and python3-numpy.
"""

import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

VOCAB = 32
BLANK = 0
FEATURES = 560  # 80 mel bins x an LFR window of 7
LANGUAGES = {"auto": 0, "zh": 3, "en": 4, "yue": 7, "ja": 11, "ko": 12}
LANGUAGE_TOKEN_OFFSET = 10
TAG_TOKENS = [24, 25, 26, 27]
WORD_TOKEN = 28

TOKENS = {0: "<blank>", 1: "<s>", 2: "</s>", 24: "<|lang|>", 25: "<|EMO|>", 26: "<|Event|>",
          27: "<|itn|>", WORD_TOKEN: "\u2581word"}
for name, lang_id in LANGUAGES.items():
    TOKENS[lang_id + LANGUAGE_TOKEN_OFFSET] = name.upper()


def one_hot_rows(tokens):
    rows = np.zeros((1, len(tokens), VOCAB), dtype=np.float32)
    for i, token in enumerate(tokens):
        rows[0, i, token] = 10.0
    return rows


def const(name, array):
    return helper.make_node("Constant", [], [name], value=numpy_helper.from_array(array, name))


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    nodes = [
        const("head", one_hot_rows(TAG_TOKENS)),
        const("word_row", one_hot_rows([WORD_TOKEN])),
        const("two_blanks", one_hot_rows([BLANK, BLANK])),
        const("blank_row", one_hot_rows([BLANK])),
        const("two", np.array(2, dtype=np.int64)),
        const("one", np.array([1], dtype=np.int64)),
        const("offset", np.array([LANGUAGE_TOKEN_OFFSET], dtype=np.int64)),
        const("depth", np.array([VOCAB], dtype=np.int64)),
        const("hot", np.array([0.0, 10.0], dtype=np.float32)),
        const("quiet", np.array(0.0, dtype=np.float32)),
        # T + 4 output frames: 4 tags, 2 content frames, T - 2 blanks.
        helper.make_node("Shape", ["x"], ["x_shape"]),
        helper.make_node("Gather", ["x_shape", "one"], ["frames"], axis=0),
        helper.make_node("Sub", ["frames", "two"], ["tail_frames"]),
        helper.make_node("Concat", ["one", "tail_frames", "depth"], ["tail_shape"], axis=0),
        helper.make_node("Expand", ["blank_row", "tail_shape"], ["tail"]),
        # The language id the recognizer passed, as a token.
        helper.make_node("Cast", ["language"], ["language64"], to=TensorProto.INT64),
        helper.make_node("Add", ["language64", "offset"], ["language_token"]),
        helper.make_node("OneHot", ["language_token", "depth", "hot"], ["language_hot"], axis=-1),
        helper.make_node("Unsqueeze", ["language_hot", "one"], ["language_row"]),
        helper.make_node("Concat", ["language_row", "word_row"], ["content"], axis=1),
        # Silent audio (log energies near log(epsilon)) gives blanks only.
        helper.make_node("ReduceMax", ["x"], ["loudest"], keepdims=0),
        helper.make_node("Greater", ["loudest", "quiet"], ["loud"]),
        helper.make_node("Where", ["loud", "content", "two_blanks"], ["chosen"]),
        helper.make_node("Concat", ["head", "chosen", "tail"], ["logits"], axis=1),
    ]
    graph = helper.make_graph(
        nodes, "sensevoice_standin",
        [helper.make_tensor_value_info("x", TensorProto.FLOAT, [1, "T", FEATURES]),
         helper.make_tensor_value_info("x_length", TensorProto.INT32, [1]),
         helper.make_tensor_value_info("language", TensorProto.INT32, [1]),
         helper.make_tensor_value_info("text_norm", TensorProto.INT32, [1])],
        [helper.make_tensor_value_info("logits", TensorProto.FLOAT, [1, "U", VOCAB])])
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)])
    model.ir_version = 8
    metadata = {
        "comment": "stand-in", "vocab_size": VOCAB, "blank_id": BLANK, "lfr_window_size": 7,
        "lfr_window_shift": 6, "normalize_samples": 0, "with_itn": 14, "without_itn": 15,
        "neg_mean": ",".join(["0"] * FEATURES), "inv_stddev": ",".join(["1"] * FEATURES),
    }
    metadata.update({"lang_" + name: lang_id for name, lang_id in LANGUAGES.items()})
    for key, value in metadata.items():
        model.metadata_props.add(key=key, value=str(value))
    onnx.checker.check_model(model)
    onnx.save(model, os.path.join(out, "model.int8.onnx"))
    with open(os.path.join(out, "tokens.txt"), "w", encoding="utf-8") as f:
        for token_id in range(VOCAB):
            f.write(f"{TOKENS.get(token_id, f't{token_id}')} {token_id}\n")


if __name__ == "__main__":
    main()
