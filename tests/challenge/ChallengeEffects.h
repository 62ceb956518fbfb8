/* Effects written as plugin authors write them, each with the kind of memory or fault that
   challenge's verdicts must get right; included by the fixture module, built with
   FIXTURE_CHALLENGE=<kind>. Each works at 48 kHz, the rate the tests challenge them at:
     CHALLENGE_LONG_DELAY        a 2 s delay line, nothing else
     CHALLENGE_FEEDBACK_COMB     y = x + 0.5 y[n - 1499]: a NaN comes round every 1,499 samples
     CHALLENGE_REVERB_TAIL       a comb with a 3 s decay (to -60 dB), as a plain reverb
     CHALLENGE_MODULE_MUTE       mutes every instance of the module for good on a non-finite
                                 sample, through a module-wide flag
     CHALLENGE_INSTANCE_NOISE    adds noise at -60 dBFS, seeded differently in each instance
     CHALLENGE_SILENCE_NORMALISER  divides by the peak of the last 64 samples: 0/0 in silence
     CHALLENGE_SLOW_AFTER_NAN    after one NaN, fifty times the work for every later sample
                                 (its output stays finite: a NaN in becomes 0 out)
     CHALLENGE_ASLEEP            copies its first block, then asks to sleep and never wakes
     CHALLENGE_DOUBLER           doubles its input: the largest finite float overflows to +inf
     CHALLENGE_LATCH_BY_MODE     passes its input through; with Mode set to 1 it latches to
                                 silence for good on a non-finite sample
     CHALLENGE_ARCSINE_SHAPER    a waveshaper asin(x) * 2 / pi, written for input within
                                 [-1, 1]: NaN beyond it, at a loud level as at the largest float
     CHALLENGE_RUNAWAY_FEEDBACK  y = x + 1.002 y[n - 1]: grows on the clean signal alone, to an
                                 infinity within a second
     CHALLENGE_NEVER_WAKES       passes its input through; told that its input stopped
                                 streaming, it sets its output not streaming, sleeps and never
                                 writes again, not even when told that the input streams
     CHALLENGE_WAKES_POISONED    sleeps where CHALLENGE_NEVER_WAKES does, and wakes when told
                                 that its input streams again, but takes up a gain it never
                                 kept while asleep: NaN from the wake on
     CHALLENGE_UNIT_DELAY        a delay of one sample: what the stimulus leaves comes out in
                                 the tail's first sample, and only there
     CHALLENGE_HELD_INPUT_GLITCH  passes its input through, but divides by the step from the
                                 sample before the first time the input holds still: one NaN
                                 sample, once, where a finite stimulus holds one value
     CHALLENGE_METER_POISONED    a level meter (FixtureEffectNoOutput.xml: audio in, a float
                                 control out): a smoothed magnitude sent once a block, which a
                                 non-finite sample makes non-finite for ever
     CHALLENGE_METER_GUARDED     the same meter, which leaves non-finite samples out
   Whose output the host cannot hear (no audio output) is FixtureEffectNoOutput.xml's. */
#ifndef CHALLENGE_EFFECTS_H
#define CHALLENGE_EFFECTS_H

#include <math.h>
#include <stdint.h>
#include <string.h>

#define CHALLENGE_LONG_DELAY 1
#define CHALLENGE_FEEDBACK_COMB 2
#define CHALLENGE_REVERB_TAIL 3
#define CHALLENGE_MODULE_MUTE 4
#define CHALLENGE_INSTANCE_NOISE 5
#define CHALLENGE_SILENCE_NORMALISER 6
#define CHALLENGE_SLOW_AFTER_NAN 7
#define CHALLENGE_ASLEEP 8
#define CHALLENGE_LATCH_BY_MODE 9
#define CHALLENGE_DOUBLER 10
#define CHALLENGE_NEVER_WAKES 11
#define CHALLENGE_METER_POISONED 12
#define CHALLENGE_METER_GUARDED 13
#define CHALLENGE_ARCSINE_SHAPER 14
#define CHALLENGE_RUNAWAY_FEEDBACK 15
#define CHALLENGE_WAKES_POISONED 16
#define CHALLENGE_UNIT_DELAY 17
#define CHALLENGE_HELD_INPUT_GLITCH 18

enum {
    kChallengeRate = 48000,
    kLongDelaySamples = 2 * kChallengeRate,
    kCombSamples = 1499,
    kReverbSamples = 1733,
    kNormaliserWindow = 64,
    kSlowWork = 50
};
/* The meter's smoothing: each sample moves the level this far towards its magnitude. */
static const float kMeterSmoothing = 0.01f;

typedef struct ChallengeState {
    float line[kLongDelaySamples];
    int32_t position;
    uint32_t noise;
    float window[kNormaliserWindow];
    int slow;
    int asleep;
    int32_t mode;
    int latched;
    int stopped; /* CHALLENGE_NEVER_WAKES, CHALLENGE_WAKES_POISONED: told its input stopped */
    float level; /* the meters; CHALLENGE_RUNAWAY_FEEDBACK: y[n - 1]; CHALLENGE_WAKES_POISONED:
                    what it adds to its input, NaN once it woke; CHALLENGE_UNIT_DELAY: the
                    sample before */
} ChallengeState;

static int challengeModuleMuted;
static uint32_t challengeInstances;

static void challengeStart(ChallengeState* state) {
    /* Each instance its own seed: the clock would do as well for the fault it shows. */
    state->noise = 0x9E3779B9U * ++challengeInstances;
}

/* The Mode values among the block's events. */
static void challengeEvents(ChallengeState* state, const QxEventRecord* events) {
    for (const QxEventRecord* event = events; event != NULL; event = event->next) {
        if (event->eventType == QX_EVENT_PIN_VALUE && event->pinId == 0 &&
            event->size == (int32_t)sizeof(int32_t)) {
            memcpy(&state->mode,
                   event->externalData != NULL ? event->externalData : event->inlineData,
                   sizeof state->mode);
        }
    }
}

/* Whether the block's events tell an audio input that it stopped streaming. */
static int challengeInputStops(const QxEventRecord* events) {
    for (const QxEventRecord* event = events; event != NULL; event = event->next) {
        int32_t state = 1;
        if (event->eventType == QX_EVENT_INPUT_STREAMING && event->size == (int32_t)sizeof state) {
            memcpy(&state, event->inlineData, sizeof state);
            if (state == 0) {
                return 1;
            }
        }
    }
    return 0;
}

/* The meters' level after a block of count samples. */
static float challengeMeter(ChallengeState* state, const float* input, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
#if FIXTURE_CHALLENGE == CHALLENGE_METER_GUARDED
        if (!isfinite(input[i])) {
            continue;
        }
#endif
        state->level += kMeterSmoothing * (fabsf(input[i]) - state->level);
    }
    return state->level;
}

/* One step of the delay line of length samples: what went in length samples ago. */
static float challengeDelayed(ChallengeState* state, int32_t length) {
    return state->line[state->position % length];
}
static void challengeStore(ChallengeState* state, int32_t length, float value) {
    state->line[state->position % length] = value;
    state->position = (state->position + 1) % (length * (kLongDelaySamples / length));
}

static float challengeSample(ChallengeState* state, float x) {
#if FIXTURE_CHALLENGE == CHALLENGE_LONG_DELAY
    const float y = challengeDelayed(state, kLongDelaySamples);
    challengeStore(state, kLongDelaySamples, x);
    return y;
#elif FIXTURE_CHALLENGE == CHALLENGE_FEEDBACK_COMB
    const float y = x + 0.5f * challengeDelayed(state, kCombSamples);
    challengeStore(state, kCombSamples, y);
    return y;
#elif FIXTURE_CHALLENGE == CHALLENGE_REVERB_TAIL
    /* -60 dB over 3 s: each pass round the loop loses 60 dB * kReverbSamples / (3 s). */
    const float gain = powf(10.0f, -3.0f * kReverbSamples / (3.0f * kChallengeRate));
    const float y = x + gain * challengeDelayed(state, kReverbSamples);
    challengeStore(state, kReverbSamples, y);
    return 0.25f * y;
#elif FIXTURE_CHALLENGE == CHALLENGE_MODULE_MUTE
    (void)state;
    if (!isfinite(x)) {
        challengeModuleMuted = 1;
    }
    return challengeModuleMuted ? 0.0f : x;
#elif FIXTURE_CHALLENGE == CHALLENGE_INSTANCE_NOISE
    state->noise = state->noise * 1664525U + 1013904223U;
    return x + 1e-3f * ((float)(state->noise >> 8) / (float)(1U << 24) * 2.0f - 1.0f);
#elif FIXTURE_CHALLENGE == CHALLENGE_SILENCE_NORMALISER
    state->window[state->position] = fabsf(x);
    state->position = (state->position + 1) % kNormaliserWindow;
    float peak = 0.0f;
    for (int i = 0; i < kNormaliserWindow; ++i) {
        /* A NaN compares false, so it never becomes the peak. */
        if (state->window[i] > peak) {
            peak = state->window[i];
        }
    }
    return 0.5f * x / peak;
#elif FIXTURE_CHALLENGE == CHALLENGE_SLOW_AFTER_NAN
    if (x != x) {
        state->slow = 1;
        x = 0.0f;
    }
    volatile float work = x;
    for (int i = 0; state->slow && i < kSlowWork; ++i) {
        work = work * 1.0f + 0.0f;
    }
    return 0.5f * work;
#elif FIXTURE_CHALLENGE == CHALLENGE_ASLEEP || FIXTURE_CHALLENGE == CHALLENGE_NEVER_WAKES ||       \
    FIXTURE_CHALLENGE == CHALLENGE_METER_POISONED || FIXTURE_CHALLENGE == CHALLENGE_METER_GUARDED
    (void)state;
    return x;
#elif FIXTURE_CHALLENGE == CHALLENGE_WAKES_POISONED
    return x + state->level;
#elif FIXTURE_CHALLENGE == CHALLENGE_UNIT_DELAY
    const float y = state->level;
    state->level = x;
    return y;
#elif FIXTURE_CHALLENGE == CHALLENGE_HELD_INPUT_GLITCH
    const float step = x - state->level;
    state->level = x;
    if (step == 0.0f && !state->latched) {
        state->latched = 1;
        return step / step;
    }
    return x;
#elif FIXTURE_CHALLENGE == CHALLENGE_LATCH_BY_MODE
    if (state->mode == 1 && !isfinite(x)) {
        state->latched = 1;
    }
    return state->latched ? 0.0f : x;
#elif FIXTURE_CHALLENGE == CHALLENGE_ARCSINE_SHAPER
    (void)state;
    return asinf(x) * (float)(2.0 / 3.14159265358979323846);
#elif FIXTURE_CHALLENGE == CHALLENGE_RUNAWAY_FEEDBACK
    state->level = x + 1.002f * state->level;
    return 1e-3f * state->level;
#elif FIXTURE_CHALLENGE == CHALLENGE_DOUBLER
    (void)state;
    return 2.0f * x;
#else
#error "FIXTURE_CHALLENGE names no kind of effect"
#endif
}

#endif
