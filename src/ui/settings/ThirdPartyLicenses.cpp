/*
 * Holds the licence sheet as a constant table of UTF-16 literals and turns it into Qt strings on
 * request. lines() converts the table entry by entry, and text() joins that result, so both give
 * the same wording in the same order. The layout lives in the literals themselves: blank entries
 * separate the components, and the numbers and the three-space indents are part of the text. A
 * component added in the middle therefore needs its own blank entry and new numbers for those
 * after it.
 */
#include "ui/settings/ThirdPartyLicenses.h"

namespace ThirdPartyLicenses {

namespace {

// The recognition and detection pieces, then the libraries of the system
// that the program links, then the icon font it draws with. The LGPL
// libraries are the system's shared libraries, so a user can put other
// builds of them in their place.
constexpr const char16_t* sheet[] = {
    u"Quillmere 使用了以下第三方开源软件组件（许可声明照录原文）：",
    u"",
    u"1. whisper.cpp / ggml — MIT License",
    u"   Copyright (c) 2023-2026 The ggml authors",
    u"",
    u"2. Silero VAD — MIT License",
    u"   Copyright (c) 2020-present Silero Team",
    u"",
    u"3. sherpa-onnx — Apache License 2.0",
    u"   Copyright (c) Next-gen Kaldi / k2-fsa contributors",
    u"   Licensed under the Apache License, Version 2.0 (the \"License\");",
    u"   you may not use this file except in compliance with the License.",
    u"   http://www.apache.org/licenses/LICENSE-2.0",
    u"",
    u"4. ONNX Runtime — MIT License",
    u"   Copyright (c) Microsoft Corporation",
    u"",
    u"5. SenseVoice-Small — FunAudioLLM Model License",
    u"   Copyright (c) Alibaba Tongyi Lab / FunAudioLLM",
    u"",
    u"6. Qt 6 — GNU Lesser General Public License v3.0",
    u"   Copyright (c) 2016-2022 The Qt Company Ltd. and other contributors",
    u"   https://www.gnu.org/licenses/lgpl-3.0.html",
    u"",
    u"7. libcurl — curl License (MIT/X derivate)",
    u"   Copyright (c) 1997-2022 Daniel Stenberg, <daniel@haxx.se>, and many contributors",
    u"",
    u"8. libsoxr — GNU Lesser General Public License v2.1 or later",
    u"   Copyright (c) 2007-2013 Rob Sykes <robs@users.sourceforge.net>",
    u"",
    u"9. PulseAudio client library (libpulse) — GNU Lesser General Public License v2.1 or later",
    u"   Copyright (c) 2004-2009 Lennart Poettering, 2006-2007 Pierre Ossman and the PulseAudio contributors",
    u"",
    u"10. libsecret — GNU Lesser General Public License v2.1 or later",
    u"   Copyright (c) Collabora Ltd, Red Hat Inc, Stef Walter and the libsecret contributors",
    u"",
    u"11. GLib (GLib, GObject, GIO) — GNU Lesser General Public License v2.1 or later",
    u"   Copyright (c) The GLib authors and contributors",
    u"   https://www.gnu.org/licenses/old-licenses/lgpl-2.1.html",
    u"",
    u"12. libxcb — MIT License (X11)",
    u"   Copyright (c) 2001-2006 Bart Massey, Jamey Sharp and Josh Triplett",
    u"",
    u"13. SQLite — Public Domain",
    u"   Copyright: none; its authors dedicated it to the public domain",
    u"",
    u"14. simdjson — Apache License 2.0",
    u"   Copyright (c) 2018-2023 The simdjson authors",
    u"   http://www.apache.org/licenses/LICENSE-2.0",
    u"",
    u"15. Material Design Icons (icon font) — Apache License 2.0",
    u"   Copyright (c) 2014-2020 Material Design Authors",
    u"",
    u"16. WebRTC audio processing (echo cancellation) — BSD 3-Clause License",
    u"   Copyright (c) 2011 Google Inc. and the WebRTC project authors",
    u"",
    u"17. zlib — zlib License",
    u"   Copyright (C) 1995-2022 Jean-loup Gailly and Mark Adler",
    u"",
    u"THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED.",
};

} // namespace

// Builds a new list on each call, so a caller may change its copy without touching the table.
QStringList lines() {
    QStringList result;
    // The loop takes its length from the array, so an added entry needs no count updated
    // elsewhere.
    for (const char16_t* line : sheet) {
        // Without a length argument fromUtf16() reads up to the terminating null, which each
        // literal has. A blank entry becomes an empty string and is kept, as it stands for an
        // empty line.
        result.append(QString::fromUtf16(line));
    }
    return result;
}

QString text() {
    // The separator goes between entries only: "a", a blank entry and "b" would give "a", an empty
    // line and "b", with no line feed at the end.
    return lines().join(QLatin1Char('\n'));
}

} // namespace ThirdPartyLicenses
