/* Watches for the calls a real-time thread must not make (locks and waits, sleeping, file and
   socket I/O, starting threads and processes) while a check has watching on. As with the
   allocation counter, the tool itself defines these functions: the executable comes first in
   symbol lookup, so a loaded module reaches them, and each forwards to the definition that
   would otherwise have been found (the C library's, or a sanitizer's in front of it). Only the
   thread that turned watching on is watched, and only calls made from outside the tool's own
   code: the tool's locks inside a host call are not the plugin's. */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <semaphore.h>
#include <spawn.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#define EXPORTED __attribute__((visibility("default")))

/* The tool's own code, as the linker lays out the executable. */
extern const char __executable_start[];
extern const char etext[];

static _Thread_local int watchingOn;
static atomic_uint_least64_t watchedCalls;
static const char* _Atomic firstWatched;

static void noteCall(const char* name, const void* caller) {
    if (watchingOn == 0) {
        return;
    }
    const char* at = (const char*)caller;
    if (at >= __executable_start && at < etext) {
        return;
    }
    if (atomic_fetch_add_explicit(&watchedCalls, 1, memory_order_relaxed) == 0) {
        atomic_store(&firstWatched, name);
    }
}

void qxhostStartWatchingCalls(void) {
    atomic_store(&watchedCalls, 0);
    atomic_store(&firstWatched, NULL);
    watchingOn = 1;
}

uint64_t qxhostStopWatchingCalls(const char** first) {
    watchingOn = 0;
    *first = atomic_load(&firstWatched);
    return atomic_load(&watchedCalls);
}

/* Every function watched, for the slots of the definitions they forward to. */
#define WATCHED_FUNCTIONS(X)                                                                       \
    X(pthread_mutex_lock)                                                                          \
    X(pthread_mutex_timedlock)                                                                     \
    X(pthread_rwlock_rdlock)                                                                       \
    X(pthread_rwlock_wrlock)                                                                       \
    X(pthread_cond_wait)                                                                           \
    X(pthread_cond_timedwait)                                                                      \
    X(sem_wait)                                                                                    \
    X(sem_timedwait)                                                                               \
    X(pthread_join)                                                                                \
    X(nanosleep)                                                                                   \
    X(clock_nanosleep)                                                                             \
    X(usleep)                                                                                      \
    X(sleep)                                                                                       \
    X(read)                                                                                        \
    X(write)                                                                                       \
    X(pread)                                                                                       \
    X(pwrite)                                                                                      \
    X(close)                                                                                       \
    X(fsync)                                                                                       \
    X(fopen)                                                                                       \
    X(fopen64)                                                                                     \
    X(fread)                                                                                       \
    X(fwrite)                                                                                      \
    X(fputs)                                                                                       \
    X(puts)                                                                                        \
    X(fflush)                                                                                      \
    X(fclose)                                                                                      \
    X(vprintf)                                                                                     \
    X(vfprintf)                                                                                    \
    X(socket)                                                                                      \
    X(connect)                                                                                     \
    X(accept)                                                                                      \
    X(send)                                                                                        \
    X(sendto)                                                                                      \
    X(recv)                                                                                        \
    X(recvfrom)                                                                                    \
    X(poll)                                                                                        \
    X(select)                                                                                      \
    X(pthread_create)                                                                              \
    X(fork)                                                                                        \
    X(execve)                                                                                      \
    X(execv)                                                                                       \
    X(execvp)                                                                                      \
    X(system)                                                                                      \
    X(popen)                                                                                       \
    X(posix_spawn)                                                                                 \
    X(posix_spawnp)                                                                                \
    X(open)                                                                                        \
    X(open64)                                                                                      \
    X(openat)

#define SLOT(name) static void* _Atomic next_##name;
WATCHED_FUNCTIONS(SLOT)

static void* lookUp(const char* name) {
    void* found = dlsym(RTLD_NEXT, name);
    if (found == NULL) {
        abort();
    }
    return found;
}

/* Every definition looked up before main: looking one up later takes the loader's lock, which
   a module's thread must not wait for while the module is unloaded and joins it. */
#define RESOLVE(name) atomic_store(&next_##name, lookUp(#name));
__attribute__((constructor)) static void resolveAll(void) {
    WATCHED_FUNCTIONS(RESOLVE)
}

/* The definition after the tool's own; one called before the constructor above ran (by a
   library's own constructor) is looked up then. */
static void* nextDefinition(void* _Atomic* slot, const char* name) {
    void* found = atomic_load(slot);
    if (found == NULL) {
        found = lookUp(name);
        atomic_store(slot, found);
    }
    return found;
}

/* The object pointer dlsym gives, copied into a function pointer of the function's own type. */
#define NEXT(name)                                                                                 \
    void* const found_##name = nextDefinition(&next_##name, #name);                                \
    __typeof__(&name) forward;                                                                     \
    memcpy(&forward, &found_##name, sizeof forward)

/* A function with a fixed parameter list: noted, then forwarded. */
#define WATCHED(result, name, parameters, arguments)                                               \
    EXPORTED result name parameters {                                                              \
        noteCall(#name, __builtin_return_address(0));                                              \
        NEXT(name);                                                                                \
        return forward arguments;                                                                  \
    }

/* Locks and waits. */
WATCHED(int, pthread_mutex_lock, (pthread_mutex_t * mutex), (mutex))
WATCHED(int, pthread_mutex_timedlock, (pthread_mutex_t * mutex, const struct timespec* until),
        (mutex, until))
WATCHED(int, pthread_rwlock_rdlock, (pthread_rwlock_t * lock), (lock))
WATCHED(int, pthread_rwlock_wrlock, (pthread_rwlock_t * lock), (lock))
WATCHED(int, pthread_cond_wait, (pthread_cond_t * condition, pthread_mutex_t* mutex),
        (condition, mutex))
WATCHED(int, pthread_cond_timedwait,
        (pthread_cond_t * condition, pthread_mutex_t* mutex, const struct timespec* until),
        (condition, mutex, until))
WATCHED(int, sem_wait, (sem_t * semaphore), (semaphore))
WATCHED(int, sem_timedwait, (sem_t * semaphore, const struct timespec* until), (semaphore, until))
WATCHED(int, pthread_join, (pthread_t thread, void** result), (thread, result))

/* Sleeping. */
WATCHED(int, nanosleep, (const struct timespec* duration, struct timespec* left), (duration, left))
WATCHED(int, clock_nanosleep,
        (clockid_t clock, int flags, const struct timespec* duration, struct timespec* left),
        (clock, flags, duration, left))
WATCHED(int, usleep, (useconds_t microseconds), (microseconds))
WATCHED(unsigned int, sleep, (unsigned int seconds), (seconds))

/* File and socket I/O. */
WATCHED(ssize_t, read, (int descriptor, void* bytes, size_t count), (descriptor, bytes, count))
WATCHED(ssize_t, write, (int descriptor, const void* bytes, size_t count),
        (descriptor, bytes, count))
WATCHED(ssize_t, pread, (int descriptor, void* bytes, size_t count, off_t at),
        (descriptor, bytes, count, at))
WATCHED(ssize_t, pwrite, (int descriptor, const void* bytes, size_t count, off_t at),
        (descriptor, bytes, count, at))
WATCHED(int, close, (int descriptor), (descriptor))
WATCHED(int, fsync, (int descriptor), (descriptor))
WATCHED(FILE*, fopen, (const char* path, const char* mode), (path, mode))
WATCHED(FILE*, fopen64, (const char* path, const char* mode), (path, mode))
WATCHED(size_t, fread, (void* bytes, size_t size, size_t count, FILE* file),
        (bytes, size, count, file))
WATCHED(size_t, fwrite, (const void* bytes, size_t size, size_t count, FILE* file),
        (bytes, size, count, file))
WATCHED(int, fputs, (const char* text, FILE* file), (text, file))
WATCHED(int, puts, (const char* text), (text))
WATCHED(int, fflush, (FILE * file), (file))
WATCHED(int, fclose, (FILE * file), (file))
WATCHED(int, vprintf, (const char* format, va_list arguments), (format, arguments))
WATCHED(int, vfprintf, (FILE * file, const char* format, va_list arguments),
        (file, format, arguments))
WATCHED(int, socket, (int domain, int type, int protocol), (domain, type, protocol))
WATCHED(int, connect, (int descriptor, __CONST_SOCKADDR_ARG address, socklen_t length),
        (descriptor, address, length))
WATCHED(int, accept, (int descriptor, __SOCKADDR_ARG address, socklen_t* length),
        (descriptor, address, length))
WATCHED(ssize_t, send, (int descriptor, const void* bytes, size_t count, int flags),
        (descriptor, bytes, count, flags))
WATCHED(ssize_t, sendto,
        (int descriptor, const void* bytes, size_t count, int flags, __CONST_SOCKADDR_ARG address,
         socklen_t length),
        (descriptor, bytes, count, flags, address, length))
WATCHED(ssize_t, recv, (int descriptor, void* bytes, size_t count, int flags),
        (descriptor, bytes, count, flags))
WATCHED(ssize_t, recvfrom,
        (int descriptor, void* bytes, size_t count, int flags, __SOCKADDR_ARG address,
         socklen_t* length),
        (descriptor, bytes, count, flags, address, length))
WATCHED(int, poll, (struct pollfd * descriptors, nfds_t count, int timeout),
        (descriptors, count, timeout))
WATCHED(int, select,
        (int count, fd_set* reading, fd_set* writing, fd_set* failing, struct timeval* timeout),
        (count, reading, writing, failing, timeout))

/* Starting threads and processes. */
WATCHED(int, pthread_create,
        (pthread_t * thread, const pthread_attr_t* attributes, void* (*start)(void*),
         void* argument),
        (thread, attributes, start, argument))
WATCHED(pid_t, fork, (void), ())
WATCHED(int, execve, (const char* path, char* const arguments[], char* const environment[]),
        (path, arguments, environment))
WATCHED(int, execv, (const char* path, char* const arguments[]), (path, arguments))
WATCHED(int, execvp, (const char* file, char* const arguments[]), (file, arguments))
WATCHED(int, system, (const char* command), (command))
WATCHED(FILE*, popen, (const char* command, const char* mode), (command, mode))
WATCHED(int, posix_spawn,
        (pid_t * pid, const char* path, const posix_spawn_file_actions_t* actions,
         const posix_spawnattr_t* attributes, char* const arguments[], char* const environment[]),
        (pid, path, actions, attributes, arguments, environment))
WATCHED(int, posix_spawnp,
        (pid_t * pid, const char* file, const posix_spawn_file_actions_t* actions,
         const posix_spawnattr_t* attributes, char* const arguments[], char* const environment[]),
        (pid, file, actions, attributes, arguments, environment))

/* Those with a variable parameter list, forwarded with what they take. */
EXPORTED int open(const char* path, int flags, ...) {
    noteCall("open", __builtin_return_address(0));
    NEXT(open);
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(rest, mode_t) : 0;
    va_end(rest);
    return forward(path, flags, mode);
}

EXPORTED int open64(const char* path, int flags, ...) {
    noteCall("open64", __builtin_return_address(0));
    NEXT(open64);
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(rest, mode_t) : 0;
    va_end(rest);
    return forward(path, flags, mode);
}

EXPORTED int openat(int directory, const char* path, int flags, ...) {
    noteCall("openat", __builtin_return_address(0));
    NEXT(openat);
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(rest, mode_t) : 0;
    va_end(rest);
    return forward(directory, path, flags, mode);
}

EXPORTED int printf(const char* format, ...) {
    noteCall("printf", __builtin_return_address(0));
    va_list arguments;
    va_start(arguments, format);
    NEXT(vprintf);
    const int written = forward(format, arguments);
    va_end(arguments);
    return written;
}

EXPORTED int fprintf(FILE* file, const char* format, ...) {
    noteCall("fprintf", __builtin_return_address(0));
    va_list arguments;
    va_start(arguments, format);
    NEXT(vfprintf);
    const int written = forward(file, format, arguments);
    va_end(arguments);
    return written;
}
