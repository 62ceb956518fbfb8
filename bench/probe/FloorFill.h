#ifndef QX_FLOOR_FILL_H
#define QX_FLOOR_FILL_H
/* The store loops of Nanfall's fill, for the floor plugin written in C: the floor pays for its
   samples exactly what Nanfall pays, so that the two differ only in what surrounds the fill. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Writes value's exact bits into count samples from out; nothing for count <= 0. */
typedef void (*QxFloorFill)(float* out, int32_t count, float value);

/* The loop for the running CPU (32-byte stores where it has them), asked once. */
QxFloorFill qxFloorFillForCpu(void);

#ifdef __cplusplus
}
#endif

#endif /* QX_FLOOR_FILL_H */
