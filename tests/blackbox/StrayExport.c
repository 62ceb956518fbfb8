/* A module that breaks the export rule: besides its entry it exports a second function.
   The export check must reject it. */

#define QX_FIXTURE_EXPORT __attribute__((visibility("default")))

QX_FIXTURE_EXPORT int MP_GetFactory(void** out) {
    *out = 0;
    return -1;
}

QX_FIXTURE_EXPORT int qx_stray_export(void) {
    return 0;
}
