// Where the pipeline cuts, from the detector's spans alone.
#include "audio/SpeechCuts.h"

#include <gtest/gtest.h>

namespace {

using SpeechCuts::Cut;

// All times are seconds from the start of the buffer. The detector's spans go in; the cuts, the
// amount to drop and the start of what remains come out.
struct Case {
    const char* name;
    std::vector<SpeechSpan> spans;
    double secs;
    // True also cuts the utterance still under way, without waiting for its trailing pause.
    bool everything;
    std::vector<Cut> cuts;
    // Equals the end of the last cut, or 0 when nothing is cut and the buffer must stay whole.
    double consumed;
    // Lead-in start of speech that stays behind: a span from 2.4 gives 2.2. Empty when no speech
    // is left.
    std::optional<double> rest;
};

TEST(SpeechCuts, CutsEveryUtteranceThatHasEndedEarliestFirst) {
    // Lead-in and padding stay inside the buffer: speech from 0.2 starts its cut at 0.0, and
    // speech ending at 30.0 in a 30.0 s buffer ends its cut there, not at 30.1.
    const Case cases[] = {
        {"a pause at the end ends the utterance: lead-in 0.2, padding 0.1",
         {{1.0, 2.0}},
         2.5,
         false,
         {{0.8, 2.1, 1.0, 2.0}},
         2.1,
         std::nullopt},
        {"too short a pause at the end: still speaking, shown from its lead-in",
         {{1.0, 2.0}},
         2.2,
         false,
         {},
         0,
         0.8},
        {"an inner gap ends the first utterance, the second goes on",
         {{0.5, 2.0}, {2.4, 3.9}},
         4.0,
         false,
         {{0.3, 2.1, 0.5, 2.0}},
         2.1,
         2.2},
        {"several finished in one buffer: one cut each",
         {{0.5, 1.5}, {2.0, 3.0}, {3.5, 4.5}},
         5.5,
         false,
         {{0.3, 1.6, 0.5, 1.5}, {1.8, 3.1, 2.0, 3.0}, {3.3, 4.6, 3.5, 4.5}},
         4.6,
         std::nullopt},
        {"gaps below the trailing silence keep the spans one utterance",
         {{0.5, 1.5}, {1.7, 2.5}, {2.7, 3.5}},
         4.0,
         false,
         {{0.3, 3.6, 0.5, 3.5}},
         3.6,
         std::nullopt},
        {"only what is left after a cut counts towards the 8 s of a short pause",
         {{0.2, 1.0}, {1.5, 8.9}},
         9.0,
         false,
         {{0.0, 1.1, 0.2, 1.0}},
         1.1,
         1.3},
        {"long speech at a short pause",
         {{0.2, 9.9}},
         10.0,
         false,
         {{0.0, 9.9, 0.2, 9.9}},
         9.9,
         std::nullopt},
        {"the hard cap takes everything",
         {{0.2, 30.0}},
         30.0,
         false,
         {{0.0, 30.0, 0.2, 30.0}},
         30.0,
         std::nullopt},
        {"everything: the utterance under way goes too",
         {{0.5, 2.0}, {2.4, 3.9}},
         4.0,
         true,
         {{0.3, 2.1, 0.5, 2.0}, {2.2, 4.0, 2.4, 3.9}},
         4.0,
         std::nullopt},
        {"no speech: nothing to cut", {}, 3.0, true, {}, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SpeechCuts::Plan plan = SpeechCuts::plan(c.spans, c.secs, c.everything);
        // Fatal, because the loop below indexes the plan by the expected count.
        ASSERT_EQ(plan.cuts.size(), c.cuts.size());
        for (std::size_t i = 0; i < c.cuts.size(); ++i) {
            // Sums such as 2.0 + 0.1 are not exact in binary, hence the tolerance.
            EXPECT_NEAR(plan.cuts[i].start, c.cuts[i].start, 1e-9) << i;
            EXPECT_NEAR(plan.cuts[i].end, c.cuts[i].end, 1e-9) << i;
            EXPECT_NEAR(plan.cuts[i].speechStart, c.cuts[i].speechStart, 1e-9) << i;
            EXPECT_NEAR(plan.cuts[i].speechEnd, c.cuts[i].speechEnd, 1e-9) << i;
        }
        EXPECT_NEAR(plan.consumed, c.consumed, 1e-9);
        // Fatal on a mismatch, so the dereference below has a value on both sides.
        ASSERT_EQ(plan.restSpeechStart.has_value(), c.rest.has_value());
        if (c.rest) {
            EXPECT_NEAR(*plan.restSpeechStart, *c.rest, 1e-9);
        }
    }
}

} // namespace
