#include "llm/LLMLogging.h"

Q_LOGGING_CATEGORY(lcLLM, "quillmere.llm")
