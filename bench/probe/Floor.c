/* The floor of the framework's cost: Nanfall written by hand in plain C on the contract, with
   no framework at all. It makes the same host calls with the same arguments and writes the
   same samples as Nanfall does in every case the benchmarks measure (they check that before
   they measure), so whatever Nanfall spends above it is what the framework costs.

   One view serves the host: the plugin table, whose first four operations are also those of
   the legacy initialisation interface. Its own factory and MP_GetFactory make it a module. */

#include "FloorFill.h"
#include "qx_contract.h"

#include <stdbool.h>
#include <stdlib.h>
#include <string.h>

#if defined(_WIN32)
#define QX_FLOOR_EXPORT __declspec(dllexport)
#else
#define QX_FLOOR_EXPORT __attribute__((visibility("default")))
#endif

enum {
    kModePin = 0,
    kOutputPin = 1,
    kSubType = 0,
    kValueBytes = 4,
};

static const QxChar16 kFloorIdentifier[] = u"QX Floor";

/* Nanfall's mode table: 0 NaN, 1 +inf, 2 -inf, every other value +0. */
static const uint32_t kModePatterns[] = {0x7FC00000u, 0x7F800000u, 0xFF800000u};
static const uint32_t kPlusZeroPattern = 0x00000000u;

typedef struct Floor {
    QxPlugin2 view;
    int32_t references;
    QxHostServices* host; /* counted, released at the end */
    void* hostAux;        /* kept as answered, never used */
    float* output;
    float value;       /* the pattern of the last mode, written into every sample */
    int32_t mode;      /* the Mode pin's value, taken byte for byte */
    int32_t countdown; /* the host fills it; samples still to produce before sleep */
    bool streaming;
    QxFloorFill fill; /* null until the first change: until then nothing is produced */
    QxFloorFill fillForCpu;
} Floor;

static bool sameGuid(const QxGuid* a, const QxGuid* b) {
    return memcmp(a->bytes, b->bytes, sizeof a->bytes) == 0;
}

static inline void produce(Floor* self, int32_t position, int32_t count) {
    if (self->fill != NULL && self->output != NULL) {
        self->fill(self->output + position, count, self->value);
    }
}

/* A segment while the output does not stream: what the countdown allows, then, at the
   block's end, a sleep request once it is spent; a segment that ends at an event is always
   produced in full, and leaves the countdown spent. */
static inline void countDown(Floor* self, int32_t position, int32_t count, bool endsBlock) {
    const int32_t countdown = self->countdown;
    if (countdown > count) {
        self->countdown = countdown - count;
        produce(self, position, count);
        return;
    }
    if (countdown > 0) {
        produce(self, position, countdown);
        position += countdown;
        count -= countdown;
    }
    if (endsBlock) {
        if (countdown > 0) {
            self->countdown = 0;
        }
        self->host->ops->requestSleep(self->host);
        return;
    }
    self->countdown = 0;
    if (count > 0) {
        produce(self, position, count);
    }
}

static inline void segment(Floor* self, int32_t position, int32_t count, bool endsBlock) {
    if (self->streaming) {
        produce(self, position, count);
    } else {
        countDown(self, position, count, endsBlock);
    }
}

static void takeMode(Floor* self, const QxEventRecord* event) {
    const void* bytes = event->externalData != NULL ? event->externalData : event->inlineData;
    if (event->size >= kValueBytes) {
        memcpy(&self->mode, bytes, kValueBytes);
    } else if (event->size > 0) {
        memcpy(&self->mode, bytes, (size_t)event->size);
    }
}

static void pinsChanged(Floor* self, int32_t position) {
    const uint32_t pattern =
        self->mode >= 0 && self->mode < 3 ? kModePatterns[self->mode] : kPlusZeroPattern;
    memcpy(&self->value, &pattern, sizeof pattern);
    self->streaming = false;
    self->host->ops->fillSleepCountdown(self->host, &self->countdown);
    self->host->ops->setPinStreaming(self->host, position, kOutputPin, 0);
    self->fill = self->fillForCpu;
}

static int32_t offsetIn(const QxEventRecord* event, int32_t sampleCount) {
    return event->sampleOffset < sampleCount ? event->sampleOffset : sampleCount;
}

/* A block with events: cut at their offsets, each group handled at its position. */
static __attribute__((noinline)) void processEvents(Floor* self, int32_t sampleCount,
                                                    const QxEventRecord* events) {
    int32_t position = 0;
    const QxEventRecord* event = events;
    while (event != NULL) {
        const int32_t offset = offsetIn(event, sampleCount);
        if (offset > position) {
            segment(self, position, offset - position, false);
            if (offset == sampleCount) {
                return;
            }
            position = offset;
        }
        bool changed = false;
        do {
            const int32_t type = event->eventType;
            if (type == QX_EVENT_START) {
                self->streaming = true;
                self->host->ops->setPinStreaming(self->host, position, kOutputPin, 1);
            } else if (type >= QX_EVENT_PIN_VALUE && type <= QX_EVENT_PIN_NOTICE2) {
                changed = true;
                if (type == QX_EVENT_PIN_VALUE && event->pinId == kModePin) {
                    takeMode(self, event);
                }
            }
            event = event->next;
        } while (event != NULL && offsetIn(event, sampleCount) == position);
        if (changed) {
            pinsChanged(self, position);
        }
    }
    segment(self, position, sampleCount - position, true);
}

static void process(void* view, int32_t sampleCount, const QxEventRecord* events) {
    Floor* const self = (Floor*)view;
    if (sampleCount < 0) {
        return;
    }
    if (events == NULL) {
        segment(self, 0, sampleCount, true); /* most blocks: one segment, no frame */
        return;
    }
    processEvents(self, sampleCount, events);
}

static QxResult queryInterface(void* view, const QxGuid* iid, void** out) {
    Floor* const self = (Floor*)view;
    *out = NULL;
    if (sameGuid(iid, &QX_IID_PLUGIN2) || sameGuid(iid, &QX_IID_UNKNOWN) ||
        sameGuid(iid, &QX_IID_LEGACY_INITIALIZATION)) {
        *out = &self->view;
        ++self->references;
        return QX_RESULT_OK;
    }
    return QX_RESULT_UNAVAILABLE;
}

static int32_t addRef(void* view) {
    return ++((Floor*)view)->references;
}

static int32_t release(void* view) {
    Floor* const self = (Floor*)view;
    const int32_t left = --self->references;
    if (left == 0) {
        if (self->host != NULL) {
            self->host->ops->release(self->host);
        }
        free(self);
    }
    return left;
}

static QxResult setHost(void* view, QxUnknown* host) {
    Floor* const self = (Floor*)view;
    if (host == NULL) {
        return QX_RESULT_FAIL;
    }
    host->ops->queryInterface(host, &QX_IID_HOST_AUX, &self->hostAux);
    return host->ops->queryInterface(host, &QX_IID_HOST_SERVICES, (void**)&self->host);
}

static QxResult prepare(void* view, const void* context) {
    (void)view;
    (void)context;
    return QX_RESULT_OK;
}

static QxResult setBuffer(void* view, int32_t pinId, float* buffer) {
    Floor* const self = (Floor*)view;
    if (pinId == kOutputPin) {
        self->output = buffer;
    }
    return pinId == kOutputPin || pinId == kModePin ? QX_RESULT_OK : QX_RESULT_FAIL;
}

static int32_t pairedEntry(void* view, int32_t selector, int32_t index, intptr_t value,
                           void* data) {
    (void)view;
    (void)selector;
    (void)index;
    (void)value;
    (void)data;
    return 0;
}

static const QxPlugin2Ops kFloorOps = {queryInterface, addRef,    release, setHost,
                                       prepare,        setBuffer, process, pairedEntry};

static Floor* createFloor(void) {
    Floor* const self = calloc(1, sizeof *self);
    if (self != NULL) {
        self->view.ops = &kFloorOps;
        self->references = 1;
        self->fillForCpu = qxFloorFillForCpu();
    }
    return self;
}

/* The module's factory: one static object that knows one plugin. */

static bool isFloorIdentifier(const QxChar16* identifier, int32_t subType) {
    if (identifier == NULL || subType != kSubType) {
        return false;
    }
    size_t i = 0;
    for (; kFloorIdentifier[i] != 0; ++i) {
        if (identifier[i] != kFloorIdentifier[i]) {
            return false;
        }
    }
    return identifier[i] == 0;
}

static QxResult factoryQuery(void* factory, const QxGuid* iid, void** out) {
    *out = NULL;
    if (sameGuid(iid, &QX_IID_FACTORY_A) || sameGuid(iid, &QX_IID_FACTORY_B) ||
        sameGuid(iid, &QX_IID_UNKNOWN)) {
        *out = factory;
        return QX_RESULT_OK;
    }
    return QX_RESULT_UNAVAILABLE;
}

/* The factory lives as long as the module; its count is answered but never acted on. */
static int32_t factoryAddRef(void* factory) {
    (void)factory;
    return 1;
}

static int32_t factoryRelease(void* factory) {
    (void)factory;
    return 1;
}

static QxResult instantiateBare(void* factory, const QxChar16* identifier, int32_t subType,
                                QxUnknown** out) {
    (void)factory;
    *out = NULL;
    if (!isFloorIdentifier(identifier, subType)) {
        return QX_RESULT_FAIL;
    }
    Floor* const created = createFloor();
    if (created == NULL) {
        return QX_RESULT_FAIL;
    }
    *out = (QxUnknown*)&created->view;
    return QX_RESULT_OK;
}

static QxResult instantiate(void* factory, const QxChar16* identifier, int32_t subType,
                            QxUnknown* host, QxUnknown** out) {
    const QxResult made = instantiateBare(factory, identifier, subType, out);
    if (made == QX_RESULT_OK && host != NULL) {
        setHost(*out, host);
    }
    return made;
}

static QxResult reportBuildInfo(void* factory, int32_t* revision, int32_t capacity,
                                QxChar16* text) {
    (void)factory;
    (void)revision;
    if (text == NULL || capacity <= 0) {
        return QX_RESULT_FAIL;
    }
    text[0] = 0;
    return QX_RESULT_OK;
}

static const QxFactoryOps kFactoryOps = {factoryQuery, factoryAddRef,   factoryRelease,
                                         instantiate,  reportBuildInfo, instantiateBare};
static QxFactory theFactory = {&kFactoryOps};

QX_FLOOR_EXPORT QxResult MP_GetFactory(void** out);

QX_FLOOR_EXPORT QxResult MP_GetFactory(void** out) {
    if (out == NULL) {
        return QX_RESULT_FAIL;
    }
    *out = &theFactory;
    return QX_RESULT_OK;
}
