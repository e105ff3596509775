#!/usr/bin/python3
"""A speech-to-text endpoint for tests and benchmarks: the OpenAI-compatible
transcription upload (multipart/form-data with a WAV "file" part), answered
by Debian's pocketsphinx (packages python3-pocketsphinx and
pocketsphinx-en-us). What it recognises is real but rough; tests check lines,
their order, attribution and timing, never the words.

Run it standalone with Debian's interpreter (a pyenv python first on PATH
does not see Debian's packages):

    /usr/bin/python3 tests/support/transcription_endpoint.py \
        [--port 0] [--seconds-per-second 0.6] [--fail-status 500] [--refuse] \
        [--log requests.jsonl]

Once the recogniser is loaded and the port is open it prints one line,
"listening on http://127.0.0.1:PORT", and serves until it is ended (SIGTERM
or SIGINT). Point the program's remote recogniser at
http://127.0.0.1:PORT/v1 (any path ending in /transcriptions, /inference or
/asr is served).

  --port N                 the port; 0 (the default) takes a free one.
  --seconds-per-second S   answer no sooner than S seconds per second of
                           uploaded audio after its recognition began; the
                           recogniser's own time counts towards it. One upload
                           is recognised at a time, like a CPU server with one
                           worker, so uploads that overlap wait for each other.
  --fail-status N          answer every upload with HTTP status N and a JSON
                           error body (after reading it).
  --refuse                 take a free port and close it again, so that every
                           connection is refused; the line above still names it.
  --log FILE               append one JSON object per upload, one a line:
                           received and answered (Unix times in seconds),
                           audio_seconds, status, text, recognise_seconds and
                           the form fields model, language and prompt. Summing
                           audio_seconds gives the audio uploaded, to compare
                           with the audio heard.

While it runs, POST /control with a JSON object changes how later uploads
are answered: {"seconds_per_second": S} and {"fail_status": N} (0 to answer
normally again).
"""

import argparse
import array
import io
import json
import os
import signal
import socket
import sys
import threading
import time
import wave
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

MAX_BODY_BYTES = 64 * 1024 * 1024
AUDIBLE = 328  # about 1 % of full scale
SERVED_SUFFIXES = ("/transcriptions", "/inference", "/asr")


def load_recogniser():
    """The decoder, tuned for speed over accuracy, or exit status 3 with why."""
    try:
        from pocketsphinx import Pocketsphinx, get_model_path
    except ImportError as error:
        sys.stderr.write("transcription endpoint: python3-pocketsphinx is missing (%s)\n" % error)
        sys.exit(3)
    model = get_model_path()
    if not os.path.isfile(os.path.join(model, "en-us.lm.bin")):
        sys.stderr.write("transcription endpoint: pocketsphinx-en-us is missing (%s)\n" % model)
        sys.exit(3)
    # Narrower beams and one search pass: a seventh of real time on one core
    # where the defaults take half. Narrower still (or skipping frames) makes
    # the words swing with a 10 ms shift of the same audio, as the system and
    # microphone sides of one echo are shifted. Each upload is normalised on
    # its own (batch CMN): with the default, the answer to one upload would
    # depend on the uploads before it.
    return Pocketsphinx(topn=4, maxwpf=5, maxhmmpf=2000, pl_window=5, cmn="batch",
                        fwdflat=False, bestpath=False, beam=1e-35, wbeam=1e-25, pbeam=1e-35)


class BadUpload(Exception):
    def __init__(self, status, message):
        super().__init__(message)
        self.status = status


def parse_multipart(content_type, body):
    """The form's parts as {name: (filename or None, bytes)}."""
    kind, _, params = content_type.partition(";")
    if kind.strip().lower() != "multipart/form-data":
        raise BadUpload(415, "expected multipart/form-data, got %r" % content_type)
    boundary = None
    for param in params.split(";"):
        key, _, value = param.strip().partition("=")
        if key.lower() == "boundary":
            boundary = value.strip().strip('"')
    if not boundary:
        raise BadUpload(400, "multipart upload without a boundary")
    # With a line end put in front, every delimiter is CRLF "--" boundary.
    pieces = (b"\r\n" + body).split(b"\r\n--" + boundary.encode("latin-1"))
    if pieces[0]:
        raise BadUpload(400, "the body does not start with its boundary")
    parts = {}
    for piece in pieces[1:]:
        if piece.startswith(b"--"):
            return parts  # the closing delimiter
        if not piece.startswith(b"\r\n"):
            raise BadUpload(400, "a boundary line does not end in CRLF")
        head, separator, content = piece[2:].partition(b"\r\n\r\n")
        if not separator:
            raise BadUpload(400, "a part without the empty line after its headers")
        name = filename = None
        for line in head.decode("utf-8", "replace").split("\r\n"):
            header, _, value = line.partition(":")
            if header.strip().lower() != "content-disposition":
                continue
            for item in value.split(";"):
                key, _, val = item.strip().partition("=")
                if key == "name":
                    name = val.strip('"')
                elif key == "filename":
                    filename = val.strip('"')
        if name is None:
            raise BadUpload(400, "a part without a name")
        parts[name] = (filename, content)
    raise BadUpload(400, "the body has no closing boundary")


def read_wav(data):
    """16 kHz mono 16-bit samples as raw bytes, and their length in seconds."""
    try:
        with wave.open(io.BytesIO(data), "rb") as wav:
            if wav.getnchannels() != 1 or wav.getsampwidth() != 2 or wav.getframerate() != 16000:
                raise BadUpload(400, "expected 16 kHz mono 16-bit PCM, got %d channel(s), %d bytes, %d Hz"
                                % (wav.getnchannels(), wav.getsampwidth(), wav.getframerate()))
            frames = wav.getnframes()
            return wav.readframes(frames), frames / 16000.0
    except (wave.Error, EOFError) as error:
        raise BadUpload(400, "the file is not a WAV file: %s" % error)


def around_sound(pcm):
    """The samples from 0.1 s before the first audible one to 0.1 s after the
    last. The recogniser's words swing with where its 10 ms frames fall, so
    two uploads of the same speech cut at different places (the system and
    microphone sides of one echo) are recognised alike only when their
    frames start at the same sample."""
    samples = array.array("h", pcm)  # WAV samples are little-endian
    if sys.byteorder != "little":
        samples.byteswap()
    audible = [i for i, sample in enumerate(samples) if abs(sample) >= AUDIBLE]
    if not audible:
        return pcm
    margin = 1600
    kept = samples[max(0, audible[0] - margin):audible[-1] + margin]
    if sys.byteorder != "little":
        kept.byteswap()
    return kept.tobytes()


class Endpoint:
    def __init__(self, args):
        self.lock = threading.Lock()  # one recognition at a time
        self.settings_lock = threading.Lock()
        self.seconds_per_second = args.seconds_per_second
        self.fail_status = args.fail_status
        self.log_file = open(args.log, "a", encoding="utf-8") if args.log else None
        self.log_lock = threading.Lock()
        self.recogniser = load_recogniser()

    def behaviour(self):
        with self.settings_lock:
            return self.seconds_per_second, self.fail_status

    def control(self, changes):
        with self.settings_lock:
            if "seconds_per_second" in changes:
                self.seconds_per_second = float(changes["seconds_per_second"])
            if "fail_status" in changes:
                self.fail_status = int(changes["fail_status"])

    def recognise(self, pcm, seconds):
        pace, _ = self.behaviour()
        with self.lock:
            began = time.monotonic()
            self.recogniser.start_utt()
            self.recogniser.process_raw(around_sound(pcm), False, True)
            self.recogniser.end_utt()
            text = self.recogniser.hypothesis()
            spent = time.monotonic() - began
            hold = pace * seconds - spent
            if hold > 0:
                time.sleep(hold)
        return text, spent

    def log(self, record):
        if self.log_file is None:
            return
        with self.log_lock:
            self.log_file.write(json.dumps(record, ensure_ascii=False) + "\n")
            self.log_file.flush()


def make_handler(endpoint):
    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        server_version = "TranscriptionEndpoint/1"

        def log_message(self, format, *args):
            pass  # the request log is the --log file

        def reply(self, status, body, content_type="application/json"):
            data = body.encode("utf-8")
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def reply_error(self, status, message):
            kind = "server_error" if status >= 500 else "invalid_request_error"
            self.reply(status, json.dumps({"error": {"message": message, "type": kind}}))

        def read_body(self):
            length = self.headers.get("Content-Length")
            if length is None or not length.isdigit():
                raise BadUpload(411, "a Content-Length is required")
            if int(length) > MAX_BODY_BYTES:
                raise BadUpload(413, "the upload is larger than %d bytes" % MAX_BODY_BYTES)
            return self.rfile.read(int(length))

        def do_GET(self):
            self.reply_error(405, "uploads are POSTed")

        def do_POST(self):
            received = time.time()
            path = self.path.split("?", 1)[0]
            try:
                body = self.read_body()
                if path == "/control":
                    endpoint.control(json.loads(body or b"{}"))
                    self.reply(200, json.dumps({"ok": True}))
                    return
                if not path.lower().endswith(SERVED_SUFFIXES):
                    raise BadUpload(404, "no such endpoint: %s" % path)
                self.transcribe(received, body)
            except BadUpload as error:
                self.close_connection = True
                self.reply_error(error.status, str(error))
            except (ValueError, TypeError) as error:
                self.reply_error(400, str(error))

        def transcribe(self, received, body):
            parts = parse_multipart(self.headers.get("Content-Type", ""), body)
            if "file" not in parts or parts["file"][0] is None:
                raise BadUpload(400, "the upload has no file part")
            field = lambda name: parts[name][1].decode("utf-8") if name in parts else None
            if not field("model"):
                raise BadUpload(400, "the model field is missing")
            pcm, seconds = read_wav(parts["file"][1])
            record = {"received": received, "audio_seconds": round(seconds, 4),
                      "model": field("model"), "language": field("language"), "prompt": field("prompt")}
            _, failing = endpoint.behaviour()
            if failing:
                record.update(status=failing, text=None, recognise_seconds=0.0, answered=time.time())
                endpoint.log(record)
                self.reply_error(failing, "the endpoint was told to fail")
                return
            text, spent = endpoint.recognise(pcm, seconds)
            record.update(status=200, text=text, recognise_seconds=round(spent, 4), answered=time.time())
            endpoint.log(record)
            if field("response_format") == "text":
                self.reply(200, text, "text/plain; charset=utf-8")
            else:
                self.reply(200, json.dumps({"text": text}, ensure_ascii=False))

    return Handler


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--seconds-per-second", type=float, default=0.0)
    parser.add_argument("--fail-status", type=int, default=0)
    parser.add_argument("--refuse", action="store_true")
    parser.add_argument("--log")
    args = parser.parse_args()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))

    if args.refuse:
        probe = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        probe.bind(("127.0.0.1", args.port))
        port = probe.getsockname()[1]
        probe.close()
        print("listening on http://127.0.0.1:%d" % port, flush=True)
        while True:
            signal.pause()

    endpoint = Endpoint(args)
    server = ThreadingHTTPServer(("127.0.0.1", args.port), make_handler(endpoint))
    server.daemon_threads = True
    print("listening on http://127.0.0.1:%d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
