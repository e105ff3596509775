// Our own declarations of the part of the sherpa-onnx C API that Quillmere uses, written to match
// the ABI of the sherpa-onnx 1.13.4 release (libsherpa-onnx-c-api.so). The prebuilt package we
// link against ships no header, so these are maintained here by hand.
//
// The structs are passed to the library by pointer, so their layout must match that release
// exactly: every field of every nested struct is present, in upstream order, with upstream
// types -- including model families we never configure. Do not reorder, drop or "tidy" fields.
// Moving to another sherpa-onnx release means re-checking every struct below against it.
//
// Conventions of the library worth knowing when filling these in:
//  - Zero-initialise every config. A null string or a zero number means "use the library's
//    default" for most fields (e.g. provider "cpu", num_threads 1, decoding "greedy_search").
//  - Handles and results are owned by the caller and freed with the matching Destroy function.

#pragma once

#include <cstdint>

extern "C" {

// ---------------------------------------------------------------------------------------------
// Build information

// Returned strings are static storage inside the library; never free them.
const char* SherpaOnnxGetVersionStr();
const char* SherpaOnnxGetGitSha1();
const char* SherpaOnnxGetGitDate();

// ---------------------------------------------------------------------------------------------
// Building blocks shared by the recognizer configuration

struct SherpaOnnxFeatureConfig {
    int32_t sample_rate; // 0 -> 16000
    int32_t feature_dim; // 0 -> 80
};

struct SherpaOnnxHomophoneReplacerConfig {
    const char* dict_dir; // ignored by the library; kept for layout
    const char* lexicon;
    const char* rule_fsts;
};

// ---------------------------------------------------------------------------------------------
// Per-family model configs. Only one family is meant to be filled in per recognizer; the rest
// stay zeroed but must still be declared so SherpaOnnxOfflineModelConfig has the right layout.

struct SherpaOnnxOfflineTransducerModelConfig {
    const char* encoder;
    const char* decoder;
    const char* joiner;
};

struct SherpaOnnxOfflineParaformerModelConfig {
    const char* model;
};

struct SherpaOnnxOfflineNemoEncDecCtcModelConfig {
    const char* model;
};

struct SherpaOnnxOfflineWhisperModelConfig {
    const char* encoder;
    const char* decoder;
    const char* language;
    const char* task;      // null/empty -> "transcribe"
    int32_t tail_paddings; // 0 -> library default
    int32_t enable_token_timestamps;
    int32_t enable_segment_timestamps;
};

struct SherpaOnnxOfflineCanaryModelConfig {
    const char* encoder;
    const char* decoder;
    const char* src_lang;
    const char* tgt_lang;
    int32_t use_pnc;
};

struct SherpaOnnxOfflineCohereTranscribeModelConfig {
    const char* encoder;
    const char* decoder;
    const char* language;
    int32_t use_punct;
    int32_t use_itn;
};

struct SherpaOnnxOfflineFireRedAsrModelConfig {
    const char* encoder;
    const char* decoder;
};

struct SherpaOnnxOfflineFireRedAsrCtcModelConfig {
    const char* model;
};

struct SherpaOnnxOfflineMoonshineModelConfig {
    const char* preprocessor;
    const char* encoder;
    const char* uncached_decoder;
    const char* cached_decoder;
    const char* merged_decoder;
};

struct SherpaOnnxOfflineTdnnModelConfig {
    const char* model;
};

struct SherpaOnnxOfflineLMConfig {
    const char* model;
    float scale; // 0 -> 1.0
};

struct SherpaOnnxOfflineSenseVoiceModelConfig {
    const char* model;
    // One of "auto", "zh", "en", "ja", "ko", "yue"; null/empty means auto-detect. Anything else
    // makes recognizer creation fail validation.
    const char* language;
    int32_t use_itn;
};

struct SherpaOnnxOfflineDolphinModelConfig {
    const char* model;
};

struct SherpaOnnxOfflineZipformerCtcModelConfig {
    const char* model;
};

struct SherpaOnnxOfflineWenetCtcModelConfig {
    const char* model;
};

struct SherpaOnnxOfflineOmnilingualAsrCtcModelConfig {
    const char* model;
};

struct SherpaOnnxOfflineFunASRNanoModelConfig {
    const char* encoder_adaptor;
    const char* llm;
    const char* embedding;
    const char* tokenizer;
    const char* system_prompt;
    const char* user_prompt;
    int32_t max_new_tokens;
    float temperature;
    float top_p;
    int32_t seed;
    const char* language;
    int32_t itn;
    const char* hotwords;
};

struct SherpaOnnxOfflineQwen3ASRModelConfig {
    const char* conv_frontend;
    const char* encoder;
    const char* decoder;
    const char* tokenizer;
    int32_t max_total_len;
    int32_t max_new_tokens;
    float temperature;
    float top_p;
    int32_t seed;
    const char* hotwords;
};

struct SherpaOnnxOfflineMedAsrCtcModelConfig {
    const char* model;
};

// The order here is historical (fields were appended release by release), not logical.
struct SherpaOnnxOfflineModelConfig {
    SherpaOnnxOfflineTransducerModelConfig transducer;
    SherpaOnnxOfflineParaformerModelConfig paraformer;
    SherpaOnnxOfflineNemoEncDecCtcModelConfig nemo_ctc;
    SherpaOnnxOfflineWhisperModelConfig whisper;
    SherpaOnnxOfflineTdnnModelConfig tdnn;

    const char* tokens;
    int32_t num_threads; // 0 -> 1
    int32_t debug;
    const char* provider;   // null/empty -> "cpu"
    const char* model_type; // null -> detect from the model
    const char* modeling_unit;
    const char* bpe_vocab;
    const char* telespeech_ctc;

    SherpaOnnxOfflineSenseVoiceModelConfig sense_voice;
    SherpaOnnxOfflineMoonshineModelConfig moonshine;
    SherpaOnnxOfflineFireRedAsrModelConfig fire_red_asr;
    SherpaOnnxOfflineDolphinModelConfig dolphin;
    SherpaOnnxOfflineZipformerCtcModelConfig zipformer_ctc;
    SherpaOnnxOfflineCanaryModelConfig canary;
    SherpaOnnxOfflineWenetCtcModelConfig wenet_ctc;
    SherpaOnnxOfflineOmnilingualAsrCtcModelConfig omnilingual;
    SherpaOnnxOfflineMedAsrCtcModelConfig medasr;
    SherpaOnnxOfflineFunASRNanoModelConfig funasr_nano;
    SherpaOnnxOfflineFireRedAsrCtcModelConfig fire_red_asr_ctc;
    SherpaOnnxOfflineQwen3ASRModelConfig qwen3_asr;
    SherpaOnnxOfflineCohereTranscribeModelConfig cohere_transcribe;
};

struct SherpaOnnxOfflineRecognizerConfig {
    SherpaOnnxFeatureConfig feat_config;
    SherpaOnnxOfflineModelConfig model_config;
    SherpaOnnxOfflineLMConfig lm_config;

    const char* decoding_method; // null/empty -> "greedy_search"
    int32_t max_active_paths;    // 0 -> 4

    const char* hotwords_file;
    float hotwords_score; // 0 -> 1.5

    const char* rule_fsts;
    const char* rule_fars;
    float blank_penalty;

    SherpaOnnxHomophoneReplacerConfig hr;
};

// ---------------------------------------------------------------------------------------------
// Recognition

// Opaque handles; only ever used through pointers handed out by the library.
struct SherpaOnnxOfflineRecognizer;
struct SherpaOnnxOfflineStream;

// Every pointer in here is owned by the result and dies with
// SherpaOnnxDestroyOfflineRecognizerResult. text, lang, emotion, event and json are always
// non-null (possibly empty); the per-token arrays are null when count is 0 or the model does not
// produce them.
struct SherpaOnnxOfflineRecognizerResult {
    const char* text;
    float* timestamps; // seconds, count entries
    int32_t count;
    const char* tokens; // all tokens back to back, each NUL-terminated
    const char* const* tokens_arr;
    const char* json;
    const char* lang;
    const char* emotion;
    const char* event;
    float* durations;
    float* ys_log_probs;
    const float* segment_timestamps;
    const float* segment_durations;
    const char* segment_texts;
    const char* const* segment_texts_arr;
    int32_t segment_count;
};

// Returns null when the config fails validation (missing model or tokens file, bad values).
// Past validation the library guards nothing: an unreadable model file throws a std::exception
// (from onnxruntime) straight through this call, and a malformed tokens file or an ONNX file
// lacking the expected metadata calls _Exit(-1). Callers that must survive a bad model have to
// catch, and load untrusted models in a separate process.
const SherpaOnnxOfflineRecognizer*
SherpaOnnxCreateOfflineRecognizer(const SherpaOnnxOfflineRecognizerConfig* config);

void SherpaOnnxDestroyOfflineRecognizer(const SherpaOnnxOfflineRecognizer* recognizer);

// Replaces the recognizer's whole stored config without reloading the model, rebuilding the
// decoder or re-deriving the feature settings the model dictated, so streams created afterwards
// may extract features differently from the ones the model was set up with. Not safe to call
// while another thread is decoding with the same recognizer.
void SherpaOnnxOfflineRecognizerSetConfig(const SherpaOnnxOfflineRecognizer* recognizer,
                                          const SherpaOnnxOfflineRecognizerConfig* config);

const SherpaOnnxOfflineStream*
SherpaOnnxCreateOfflineStream(const SherpaOnnxOfflineRecognizer* recognizer);

void SherpaOnnxDestroyOfflineStream(const SherpaOnnxOfflineStream* stream);

void SherpaOnnxOfflineStreamSetOption(const SherpaOnnxOfflineStream* stream, const char* key,
                                      const char* value);

// Mono float samples in [-1, 1]; resampled internally if sample_rate differs from the
// recognizer's. An offline stream takes the whole utterance in a single call.
void SherpaOnnxAcceptWaveformOffline(const SherpaOnnxOfflineStream* stream, int32_t sample_rate,
                                     const float* samples, int32_t n);

void SherpaOnnxDecodeOfflineStream(const SherpaOnnxOfflineRecognizer* recognizer,
                                   const SherpaOnnxOfflineStream* stream);

const SherpaOnnxOfflineRecognizerResult*
SherpaOnnxGetOfflineStreamResult(const SherpaOnnxOfflineStream* stream);

void SherpaOnnxDestroyOfflineRecognizerResult(const SherpaOnnxOfflineRecognizerResult* r);

} // extern "C"

// Sizes on LP64 (the only ABI the prebuilt library exists for), cross-checked against the
// 1.13.4 release's own declarations. A mismatch here means a field was lost or mistyped.
static_assert(sizeof(void*) != 8 || sizeof(SherpaOnnxOfflineModelConfig) == 504,
              "SherpaOnnxOfflineModelConfig no longer matches sherpa-onnx 1.13.4");
static_assert(sizeof(void*) != 8 || sizeof(SherpaOnnxOfflineRecognizerConfig) == 608,
              "SherpaOnnxOfflineRecognizerConfig no longer matches sherpa-onnx 1.13.4");
static_assert(sizeof(void*) != 8 || sizeof(SherpaOnnxOfflineRecognizerResult) == 128,
              "SherpaOnnxOfflineRecognizerResult no longer matches sherpa-onnx 1.13.4");
