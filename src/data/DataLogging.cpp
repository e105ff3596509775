#include "data/DataLogging.h"

Q_LOGGING_CATEGORY(lcData, "quillmere.data")
