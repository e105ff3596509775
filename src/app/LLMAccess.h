#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

class LLMClient;

// What a part that asks the language model needs of it: a new client of the
// model in use, the generation of the client in use at that moment, and a
// report of what a request found out about the client of a generation
// (ignored once a newer client is in use).
struct LLMAccess {
    std::function<std::shared_ptr<const LLMClient>()> makeClient;
    std::function<quint64()> generation;
    std::function<void(bool available, quint64 generation)> applyAvailability;
};
