#ifndef QX_CONTRACT_H
#define QX_CONTRACT_H
/* The binary contract between a host and a plugin module, declared from the host's side in
   plain C: every interface is an object whose first word points to a table of operations, and
   every operation takes the interface pointer first. The host depends on nothing else of a
   module; what it knows of the plugins it learns from the module's description. */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define QX_STATIC_ASSERT(condition, message) static_assert(condition, message)
typedef char16_t QxChar16;
extern "C" {
#else
#include <uchar.h>
#define QX_STATIC_ASSERT(condition, message) _Static_assert(condition, message)
typedef char16_t QxChar16;
#endif

typedef int32_t QxResult;

#define QX_RESULT_OK ((QxResult)0)
#define QX_RESULT_FAIL ((QxResult)-1)
#define QX_RESULT_UNAVAILABLE ((QxResult)-2)

/* Identifiers live in this header; a translation unit that uses only some of them is fine. */
#if defined(__GNUC__)
#define QX_IID static const __attribute__((unused)) QxGuid
#else
#define QX_IID static const QxGuid
#endif

/* Interface identifiers are compared as 16 bytes: a little-endian 32-bit field, two
   little-endian 16-bit fields, then eight single bytes. */
typedef struct QxGuid {
    uint8_t bytes[16];
} QxGuid;

QX_STATIC_ASSERT(sizeof(QxGuid) == 16, "an identifier is 16 bytes");

/* {00000000-0000-C000-0000-000000000046}; the COM identity below differs from it. */
QX_IID QX_IID_UNKNOWN = {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00,
                          0x00, 0x00, 0x00, 0x46}};
/* {00000000-0000-0000-C000-000000000046}: not part of the contract, must be refused. */
QX_IID QX_IID_COM_UNKNOWN = {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00,
                              0x00, 0x00, 0x00, 0x00, 0x46}};
/* {2B0DFC7E-A539-49CD-B72D-32FF9DF0D9E4} */
QX_IID QX_IID_PLUGIN = {{0x7E, 0xFC, 0x0D, 0x2B, 0x39, 0xA5, 0xCD, 0x49, 0xB7, 0x2D, 0x32, 0xFF,
                         0x9D, 0xF0, 0xD9, 0xE4}};
/* {1E07E3E8-8118-457F-A63C-D4F282A0F519} */
QX_IID QX_IID_PLUGIN2 = {{0xE8, 0xE3, 0x07, 0x1E, 0x18, 0x81, 0x7F, 0x45, 0xA6, 0x3C, 0xD4, 0xF2,
                          0x82, 0xA0, 0xF5, 0x19}};
/* {0B471002-5627-4D46-984E-C0DC79D0AD35} */
QX_IID QX_IID_LEGACY_INITIALIZATION = {{0x02, 0x10, 0x47, 0x0B, 0x27, 0x56, 0x46, 0x4D, 0x98, 0x4E,
                                        0xC0, 0xDC, 0x79, 0xD0, 0xAD, 0x35}};
/* {91C3D2EE-C701-4F35-91A6-094DC7E05976} */
QX_IID QX_IID_FACTORY_A = {{0xEE, 0xD2, 0xC3, 0x91, 0x01, 0xC7, 0x35, 0x4F, 0x91, 0xA6, 0x09, 0x4D,
                            0xC7, 0xE0, 0x59, 0x76}};
/* {9A7904B7-7F7F-4D61-B558-C1A6695BB638} */
QX_IID QX_IID_FACTORY_B = {{0xB7, 0x04, 0x79, 0x9A, 0x7F, 0x7F, 0x61, 0x4D, 0xB5, 0x58, 0xC1, 0xA6,
                            0x69, 0x5B, 0xB6, 0x38}};
/* {4F1B532F-3C46-4927-A498-614867425BE7} */
QX_IID QX_IID_HOST_SERVICES = {{0x2F, 0x53, 0x1B, 0x4F, 0x46, 0x3C, 0x27, 0x49, 0xA4, 0x98, 0x61,
                                0x48, 0x67, 0x42, 0x5B, 0xE7}};
/* {87CCD426-71D7-414E-A9A6-5ADCA81C7420} */
QX_IID QX_IID_HOST_AUX = {{0x26, 0xD4, 0xCC, 0x87, 0xD7, 0x71, 0x4E, 0x41, 0xA9, 0xA6, 0x5A, 0xDC,
                           0xA8, 0x1C, 0x74, 0x20}};

/* {F58B4FA5-D225-4C4A-B27F-CBF38ED48FF6}: the host's timing, beyond what every host offers. A
   plugin asks for it only when it wants the rate; one that never asks sees no difference. */
QX_IID QX_IID_HOST_TIMING = {{0xA5, 0x4F, 0x8B, 0xF5, 0x25, 0xD2, 0x4A, 0x4C, 0xB2, 0x7F, 0xCB,
                              0xF3, 0x8E, 0xD4, 0x8F, 0xF6}};

/* One event of a block; the host links a block's events in non-decreasing sampleOffset order.
   The value bytes are at externalData when it is set, else in inlineData. */
typedef struct QxEventRecord {
    int32_t sampleOffset;
    int32_t eventType;
    int32_t pinId;
    int32_t size;
    uint8_t inlineData[8];
    const void* externalData;
    const struct QxEventRecord* next;
} QxEventRecord;

QX_STATIC_ASSERT(sizeof(QxEventRecord) == 40, "the event record is 40 bytes");
QX_STATIC_ASSERT(offsetof(QxEventRecord, sampleOffset) == 0, "sampleOffset at 0");
QX_STATIC_ASSERT(offsetof(QxEventRecord, eventType) == 4, "eventType at 4");
QX_STATIC_ASSERT(offsetof(QxEventRecord, pinId) == 8, "pinId at 8");
QX_STATIC_ASSERT(offsetof(QxEventRecord, size) == 12, "size at 12");
QX_STATIC_ASSERT(offsetof(QxEventRecord, inlineData) == 16, "inlineData at 16");
QX_STATIC_ASSERT(offsetof(QxEventRecord, externalData) == 24, "externalData at 24");
QX_STATIC_ASSERT(offsetof(QxEventRecord, next) == 32, "next at 32");

#define QX_EVENT_PIN_VALUE 100
#define QX_EVENT_PIN_NOTICE1 101
#define QX_EVENT_PIN_NOTICE2 102
#define QX_EVENT_PIN_NOTICE3 103
#define QX_EVENT_START 104
/* To an audio input, notice 1 carries whether its signal streams: a 32-bit integer in the value
   bytes, 0 for an input that holds one value from the event's sample on, else streaming. An
   input counts as streaming until told otherwise. */
#define QX_EVENT_INPUT_STREAMING QX_EVENT_PIN_NOTICE1

#define QX_PIN_DIRECTION_IN 0
#define QX_PIN_DIRECTION_OUT 1
#define QX_PIN_DATATYPE_AUDIO 5
#define QX_PIN_DATATYPE_ENUM 8

/* Identity operations, the first three of every interface but the old initialisation one. */
typedef struct QxUnknown QxUnknown;
typedef struct QxUnknownOps {
    QxResult (*queryInterface)(void* self, const QxGuid* iid, void** out);
    int32_t (*addRef)(void* self);
    int32_t (*release)(void* self);
} QxUnknownOps;
struct QxUnknown {
    const QxUnknownOps* ops;
};

typedef struct QxPluginOps {
    QxResult (*queryInterface)(void* self, const QxGuid* iid, void** out);
    int32_t (*addRef)(void* self);
    int32_t (*release)(void* self);
    QxResult (*prepare)(void* self, const void* context);
    QxResult (*setBuffer)(void* self, int32_t pinId, float* buffer);
    void (*process)(void* self, int32_t sampleCount, const QxEventRecord* events);
    int32_t (*pairedEntry)(void* self, int32_t selector, int32_t index, intptr_t value, void* data);
} QxPluginOps;
typedef struct QxPlugin {
    const QxPluginOps* ops;
} QxPlugin;

typedef struct QxPlugin2Ops {
    QxResult (*queryInterface)(void* self, const QxGuid* iid, void** out);
    int32_t (*addRef)(void* self);
    int32_t (*release)(void* self);
    QxResult (*setHost)(void* self, QxUnknown* host);
    QxResult (*prepare)(void* self, const void* context);
    QxResult (*setBuffer)(void* self, int32_t pinId, float* buffer);
    void (*process)(void* self, int32_t sampleCount, const QxEventRecord* events);
    int32_t (*pairedEntry)(void* self, int32_t selector, int32_t index, intptr_t value, void* data);
} QxPlugin2Ops;
typedef struct QxPlugin2 {
    const QxPlugin2Ops* ops;
} QxPlugin2;

typedef struct QxLegacyInitializationOps {
    QxResult (*queryInterface)(void* self, const QxGuid* iid, void** out);
    int32_t (*addRef)(void* self);
    int32_t (*release)(void* self);
    QxResult (*setHost)(void* self, QxUnknown* host);
} QxLegacyInitializationOps;
typedef struct QxLegacyInitialization {
    const QxLegacyInitializationOps* ops;
} QxLegacyInitialization;

typedef struct QxFactoryOps {
    QxResult (*queryInterface)(void* self, const QxGuid* iid, void** out);
    int32_t (*addRef)(void* self);
    int32_t (*release)(void* self);
    QxResult (*instantiate)(void* self, const QxChar16* id, int32_t subType, QxUnknown* host,
                            QxUnknown** out);
    QxResult (*reportBuildInfo)(void* self, int32_t* revision, int32_t capacity, QxChar16* text);
    QxResult (*instantiateBare)(void* self, const QxChar16* id, int32_t subType, QxUnknown** out);
} QxFactoryOps;
typedef struct QxFactory {
    const QxFactoryOps* ops;
} QxFactory;

/* The host's side. The seventh operation is the host's own and never called by a plugin. */
typedef struct QxHostServicesOps {
    QxResult (*queryInterface)(void* self, const QxGuid* iid, void** out);
    int32_t (*addRef)(void* self);
    int32_t (*release)(void* self);
    QxResult (*setPinValue)(void* self, int32_t position, int32_t pinId, int32_t size,
                            const void* data);
    QxResult (*setPinStreaming)(void* self, int32_t position, int32_t pinId, int32_t streaming);
    QxResult (*requestSleep)(void* self);
    QxResult (*reserved7)(void* self);
    QxResult (*fillSleepCountdown)(void* self, int32_t* countdown);
} QxHostServicesOps;
typedef struct QxHostServices {
    const QxHostServicesOps* ops;
} QxHostServices;

/* The host's timing (QX_IID_HOST_TIMING): the rate it runs the plugin at, in samples per second
   (above 0), and the longest block it gives process (at least 1). A host that hands the
   interface out calls the plugin's prepare after any change of what getTiming reports, before
   the next process; the plugin then asks again. The plugin holds one reference. */
typedef struct QxTiming {
    double sampleRate;
    int32_t longestBlock;
    int32_t reserved; /* 0 */
} QxTiming;

QX_STATIC_ASSERT(sizeof(QxTiming) == 16, "the timing is 16 bytes");

typedef struct QxHostTimingOps {
    QxResult (*queryInterface)(void* self, const QxGuid* iid, void** out);
    int32_t (*addRef)(void* self);
    int32_t (*release)(void* self);
    QxResult (*getTiming)(void* self, QxTiming* timing);
} QxHostTimingOps;

/* The module's one export. */
typedef QxResult (*QxGetFactoryFn)(void** out);
#define QX_GET_FACTORY_NAME "MP_GetFactory"

#ifdef __cplusplus
}
#endif

#endif /* QX_CONTRACT_H */
