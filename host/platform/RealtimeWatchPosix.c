/* Watches for the calls a real-time thread must not make (locks and waits, sleeping, file and
   socket I/O, printing and reading on streams, starting threads and processes) while a check
   has watching on. As with the allocation counter, the tool itself defines these functions: the
   executable comes first in symbol lookup, so a loaded module reaches them, and each forwards to
   the definition that would otherwise have been found (the C library's, or a sanitizer's in
   front of it). A module built with _FORTIFY_SOURCE calls the C library's checking forms
   (__printf_chk, __read_chk) instead of the plain ones, so those are defined too. Only the
   thread that turned watching on is watched, and only calls made from outside the tool's own
   code and outside a call into the host: the tool's locks and printing inside a host call are
   not the plugin's. */

#define _GNU_SOURCE
/* The fortified inline forms of the functions defined here would clash with them. */
#undef _FORTIFY_SOURCE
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
#include <sys/epoll.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <threads.h>
#include <time.h>
#include <unistd.h>
#include <wchar.h>

/* Macros of the C library's optimised headers, which the functions defined here replace. */
#undef fread_unlocked
#undef fwrite_unlocked

#define EXPORTED __attribute__((visibility("default")))

/* The tool's own code, as the linker lays out the executable. */
extern const char __executable_start[];
/* Only the addresses of these two symbols mean anything; nothing is stored there to read. Declared
   as arrays, their names stand for those addresses directly. Together they bound a half-open
   range: the start belongs to the tool, etext itself no longer does. */
extern const char etext[];

/* Each thread has its own switch, which begins at 0, so a thread started while watching is on is
   not watched itself; only the call that started it is noted. It needs no atomic access, because
   no other thread reads or writes it. */
static _Thread_local int watchingOn;
/* Calls into the host the plugin has made on this thread and that have not returned yet. */
static _Thread_local int hostCallDepth;
/* Shared by the whole process, unlike the switch above. Two threads watching at the same time
   would add to one count, and the start of the second would clear what the first had gathered, so
   one check has to finish before the next begins. */
static atomic_uint_least64_t watchedCalls;
/* The pointer is what is atomic, not the text. The text is a string literal made from the
   function's name in the macros below, so it lives as long as the program and is never copied or
   freed. */
static const char* _Atomic firstWatched;

static void noteCall(const char* name, const void* caller) {
    /* The cheap test comes first, as every lock and every read in the process passes through here,
       mostly with watching off. A depth above zero means that the host, not the plugin, is at work
       on this thread. */
    if (watchingOn == 0 || hostCallDepth > 0) {
        return;
    }
    const char* at = (const char*)caller;
    /* caller is the return address, so it lies in the code that made the call. If the executable
       spans 0x400000 to 0x480000, a call returning to 0x450000 is the tool's own and is skipped,
       while one returning into a shared library lies outside and counts. */
    if (at >= __executable_start && at < etext) {
        return;
    }
    /* The addition returns the value from before it, so only the call that takes the count from 0
       to 1 stores its name. After write, puts and write, the count is 3 and the first name is
       "write". Relaxed order is enough for the count, which needs only that no addition is lost. */
    if (atomic_fetch_add_explicit(&watchedCalls, 1, memory_order_relaxed) == 0) {
        atomic_store(&firstWatched, name);
    }
}

/* Begins a new check on the calling thread and drops the result of the previous one, so that
   result has to be fetched before this is called again. The host call depth is left alone: started
   inside a host call, watching stays silent until that call returns. */
void qxhostStartWatchingCalls(void) {
    atomic_store(&watchedCalls, 0);
    atomic_store(&firstWatched, NULL);
    /* The switch goes on last, once the count and the name are both clear, so that the check
       starts from zero. */
    watchingOn = 1;
}

/* What the tool does in a host call is its own, even through a library of its own (iostreams in
   the C++ library, say), whose calls come from outside the tool's code. */
void qxhostEnterHostCall(void) {
    /* A depth and not a flag, because calls can nest: the host may call back into the plugin,
       which calls the host again. The depth then goes 1, 2, 1, and watching resumes only when the
       outermost call has returned and it is 0 again. */
    ++hostCallDepth;
}

/* Pairs with exactly one enter on the same thread, on every way out of the host call. A leave that
   is skipped keeps the depth above zero and silences watching on this thread from then on. */
void qxhostLeaveHostCall(void) {
    /* There is no lower bound here. A leave without its enter gives -1, and the next enter would
       then bring the depth only to 0, so that host call would be watched as if the plugin were
       running. */
    --hostCallDepth;
}

/* Must run on the thread that started watching, since the switch it clears belongs to the calling
   thread. first must point to a valid pointer; it receives the name of the first call counted, or
   NULL when the count is 0. The name needs no freeing. */
uint64_t qxhostStopWatchingCalls(const char** first) {
    /* Switched off before the results are read, so that nothing this thread does afterwards can
       change them. */
    watchingOn = 0;
    *first = atomic_load(&firstWatched);
    /* The count is read, not cleared; it keeps its value until the next start. */
    return atomic_load(&watchedCalls);
}

/* Every function watched, for the slots of the definitions they forward to. The build reads
   this list too, to put each of these into the executable's dynamic symbol table. */
#define WATCHED_FUNCTIONS(X)                                                                       \
    /* Locks and waits. */                                                                         \
    X(pthread_mutex_lock)                                                                          \
    X(pthread_mutex_timedlock)                                                                     \
    X(pthread_mutex_clocklock)                                                                     \
    X(pthread_rwlock_rdlock)                                                                       \
    X(pthread_rwlock_wrlock)                                                                       \
    X(pthread_rwlock_timedrdlock)                                                                  \
    X(pthread_rwlock_timedwrlock)                                                                  \
    X(pthread_cond_wait)                                                                           \
    X(pthread_cond_timedwait)                                                                      \
    X(pthread_cond_clockwait)                                                                      \
    X(pthread_barrier_wait)                                                                        \
    X(sem_wait)                                                                                    \
    X(sem_timedwait)                                                                               \
    X(sem_clockwait)                                                                               \
    X(pthread_join)                                                                                \
    X(pthread_timedjoin_np)                                                                        \
    X(mtx_lock)                                                                                    \
    X(mtx_timedlock)                                                                               \
    X(cnd_wait)                                                                                    \
    X(cnd_timedwait)                                                                               \
    X(thrd_join)                                                                                   \
    /* Sleeping. */                                                                                \
    X(nanosleep)                                                                                   \
    X(clock_nanosleep)                                                                             \
    X(usleep)                                                                                      \
    X(sleep)                                                                                       \
    X(thrd_sleep)                                                                                  \
    /* File and socket I/O on descriptors. */                                                      \
    X(read)                                                                                        \
    X(write)                                                                                       \
    X(pread)                                                                                       \
    X(pwrite)                                                                                      \
    X(pread64)                                                                                     \
    X(pwrite64)                                                                                    \
    X(readv)                                                                                       \
    X(writev)                                                                                      \
    X(close)                                                                                       \
    X(fsync)                                                                                       \
    X(fdatasync)                                                                                   \
    X(open)                                                                                        \
    X(open64)                                                                                      \
    X(openat)                                                                                      \
    X(creat)                                                                                       \
    X(socket)                                                                                      \
    X(connect)                                                                                     \
    X(accept)                                                                                      \
    X(accept4)                                                                                     \
    X(send)                                                                                        \
    X(sendto)                                                                                      \
    X(sendmsg)                                                                                     \
    X(recv)                                                                                        \
    X(recvfrom)                                                                                    \
    X(recvmsg)                                                                                     \
    X(poll)                                                                                        \
    X(ppoll)                                                                                       \
    X(select)                                                                                      \
    X(pselect)                                                                                     \
    X(epoll_wait)                                                                                  \
    /* The same, as a build with _FORTIFY_SOURCE calls them. */                                    \
    X(__read_chk)                                                                                  \
    X(__pread_chk)                                                                                 \
    X(__pread64_chk)                                                                               \
    X(__open_2)                                                                                    \
    X(__open64_2)                                                                                  \
    X(__openat_2)                                                                                  \
    X(__recv_chk)                                                                                  \
    X(__recvfrom_chk)                                                                              \
    X(__poll_chk)                                                                                  \
    X(__ppoll_chk)                                                                                 \
    /* Streams: opening, closing and flushing them. */                                             \
    X(fopen)                                                                                       \
    X(fopen64)                                                                                     \
    X(freopen)                                                                                     \
    X(fflush)                                                                                      \
    X(fclose)                                                                                      \
    /* Stream output, and the call a macro or inline of the C library makes when the buffer is     \
       full. */                                                                                    \
    X(fwrite)                                                                                      \
    X(fwrite_unlocked)                                                                             \
    X(fputs)                                                                                       \
    X(fputs_unlocked)                                                                              \
    X(puts)                                                                                        \
    X(fputc)                                                                                       \
    X(fputc_unlocked)                                                                              \
    X(putc)                                                                                        \
    X(putc_unlocked)                                                                               \
    X(putchar)                                                                                     \
    X(putchar_unlocked)                                                                            \
    X(fputwc)                                                                                      \
    X(putwc)                                                                                       \
    X(putwchar)                                                                                    \
    X(fputws)                                                                                      \
    X(perror)                                                                                      \
    X(__overflow)                                                                                  \
    X(__woverflow)                                                                                 \
    X(vprintf)                                                                                     \
    X(vfprintf)                                                                                    \
    X(vdprintf)                                                                                    \
    X(vwprintf)                                                                                    \
    X(vfwprintf)                                                                                   \
    X(printf)                                                                                      \
    X(fprintf)                                                                                     \
    X(dprintf)                                                                                     \
    X(wprintf)                                                                                     \
    X(fwprintf)                                                                                    \
    X(__printf_chk)                                                                                \
    X(__fprintf_chk)                                                                               \
    X(__dprintf_chk)                                                                               \
    X(__wprintf_chk)                                                                               \
    X(__fwprintf_chk)                                                                              \
    X(__vprintf_chk)                                                                               \
    X(__vfprintf_chk)                                                                              \
    X(__vdprintf_chk)                                                                              \
    X(__vwprintf_chk)                                                                              \
    X(__vfwprintf_chk)                                                                             \
    /* Stream input, and the calls made when the buffer is empty. */                               \
    X(fread)                                                                                       \
    X(fread_unlocked)                                                                              \
    X(fgets)                                                                                       \
    X(fgets_unlocked)                                                                              \
    X(fgetc)                                                                                       \
    X(fgetc_unlocked)                                                                              \
    X(getc)                                                                                        \
    X(getc_unlocked)                                                                               \
    X(getchar)                                                                                     \
    X(getchar_unlocked)                                                                            \
    X(getdelim)                                                                                    \
    X(getline)                                                                                     \
    X(fgetwc)                                                                                      \
    X(getwc)                                                                                       \
    X(getwchar)                                                                                    \
    X(fgetws)                                                                                      \
    X(__uflow)                                                                                     \
    X(__underflow)                                                                                 \
    X(__wuflow)                                                                                    \
    X(__wunderflow)                                                                                \
    X(__fread_chk)                                                                                 \
    X(__fread_unlocked_chk)                                                                        \
    X(__fgets_chk)                                                                                 \
    X(__fgets_unlocked_chk)                                                                        \
    X(__fgetws_chk)                                                                                \
    X(vscanf)                                                                                      \
    X(vfscanf)                                                                                     \
    X(scanf)                                                                                       \
    X(fscanf)                                                                                      \
    X(__isoc99_vscanf)                                                                             \
    X(__isoc99_vfscanf)                                                                            \
    X(__isoc99_scanf)                                                                              \
    X(__isoc99_fscanf)                                                                             \
    /* Starting threads and processes. */                                                          \
    X(pthread_create)                                                                              \
    X(thrd_create)                                                                                 \
    X(fork)                                                                                        \
    X(execve)                                                                                      \
    X(execv)                                                                                       \
    X(execvp)                                                                                      \
    X(system)                                                                                      \
    X(popen)                                                                                       \
    X(posix_spawn)                                                                                 \
    X(posix_spawnp)

#define SLOT(name) static void* _Atomic next_##name;
WATCHED_FUNCTIONS(SLOT)

static void* lookUp(const char* name) {
    void* found = dlsym(RTLD_NEXT, name);
    /* Without a next definition there is nothing to forward to, and calling NULL would crash later
       in some unrelated place. Since the constructor below looks up the whole list, a C library
       that lacks one of these functions ends the program at start-up. */
    if (found == NULL) {
        abort();
    }
    return found;
}

/* Every definition looked up before main: looking one up later takes the loader's lock, which
   a module's thread must not wait for while the module is unloaded and joins it. */
#define RESOLVE(name) atomic_store(&next_##name, lookUp(#name));
/* A constructor of the executable runs before main, and so before main can load a module. After
   it, the slots are filled and nextDefinition needs only an atomic load. */
__attribute__((constructor)) static void resolveAll(void) {
    /* Expands to one store for each name, such as atomic_store(&next_read, lookUp("read")). A slot
       that an earlier call has already filled is written once more with the result of the same
       lookup. */
    WATCHED_FUNCTIONS(RESOLVE)
}

/* The definition after the tool's own; one called before the constructor above ran (by a
   library's own constructor) is looked up then. */
static void* nextDefinition(void* _Atomic* slot, const char* name) {
    void* found = atomic_load(slot);
    if (found == NULL) {
        found = lookUp(name);
        /* Kept for later calls, so the loader is asked for this name here only while its slot is
           still empty. */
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
WATCHED(int, pthread_mutex_clocklock,
        (pthread_mutex_t * mutex, clockid_t clock, const struct timespec* until),
        (mutex, clock, until))
WATCHED(int, pthread_rwlock_rdlock, (pthread_rwlock_t * lock), (lock))
WATCHED(int, pthread_rwlock_wrlock, (pthread_rwlock_t * lock), (lock))
WATCHED(int, pthread_rwlock_timedrdlock, (pthread_rwlock_t * lock, const struct timespec* until),
        (lock, until))
WATCHED(int, pthread_rwlock_timedwrlock, (pthread_rwlock_t * lock, const struct timespec* until),
        (lock, until))
WATCHED(int, pthread_cond_wait, (pthread_cond_t * condition, pthread_mutex_t* mutex),
        (condition, mutex))
WATCHED(int, pthread_cond_timedwait,
        (pthread_cond_t * condition, pthread_mutex_t* mutex, const struct timespec* until),
        (condition, mutex, until))
WATCHED(int, pthread_cond_clockwait,
        (pthread_cond_t * condition, pthread_mutex_t* mutex, clockid_t clock,
         const struct timespec* until),
        (condition, mutex, clock, until))
WATCHED(int, pthread_barrier_wait, (pthread_barrier_t * barrier), (barrier))
WATCHED(int, sem_wait, (sem_t * semaphore), (semaphore))
WATCHED(int, sem_timedwait, (sem_t * semaphore, const struct timespec* until), (semaphore, until))
WATCHED(int, sem_clockwait, (sem_t * semaphore, clockid_t clock, const struct timespec* until),
        (semaphore, clock, until))
WATCHED(int, pthread_join, (pthread_t thread, void** result), (thread, result))
WATCHED(int, pthread_timedjoin_np, (pthread_t thread, void** result, const struct timespec* until),
        (thread, result, until))
WATCHED(int, mtx_lock, (mtx_t * mutex), (mutex))
WATCHED(int, mtx_timedlock, (mtx_t* restrict mutex, const struct timespec* restrict until),
        (mutex, until))
WATCHED(int, cnd_wait, (cnd_t * condition, mtx_t* mutex), (condition, mutex))
WATCHED(int, cnd_timedwait,
        (cnd_t* restrict condition, mtx_t* restrict mutex, const struct timespec* restrict until),
        (condition, mutex, until))
WATCHED(int, thrd_join, (thrd_t thread, int* result), (thread, result))

/* Sleeping. */
WATCHED(int, nanosleep, (const struct timespec* duration, struct timespec* left), (duration, left))
WATCHED(int, clock_nanosleep,
        (clockid_t clock, int flags, const struct timespec* duration, struct timespec* left),
        (clock, flags, duration, left))
WATCHED(int, usleep, (useconds_t microseconds), (microseconds))
WATCHED(unsigned int, sleep, (unsigned int seconds), (seconds))
WATCHED(int, thrd_sleep, (const struct timespec* duration, struct timespec* left), (duration, left))

/* File and socket I/O on descriptors. */
WATCHED(ssize_t, read, (int descriptor, void* bytes, size_t count), (descriptor, bytes, count))
WATCHED(ssize_t, write, (int descriptor, const void* bytes, size_t count),
        (descriptor, bytes, count))
WATCHED(ssize_t, pread, (int descriptor, void* bytes, size_t count, off_t at),
        (descriptor, bytes, count, at))
WATCHED(ssize_t, pwrite, (int descriptor, const void* bytes, size_t count, off_t at),
        (descriptor, bytes, count, at))
WATCHED(ssize_t, pread64, (int descriptor, void* bytes, size_t count, off64_t at),
        (descriptor, bytes, count, at))
WATCHED(ssize_t, pwrite64, (int descriptor, const void* bytes, size_t count, off64_t at),
        (descriptor, bytes, count, at))
WATCHED(ssize_t, readv, (int descriptor, const struct iovec* pieces, int count),
        (descriptor, pieces, count))
WATCHED(ssize_t, writev, (int descriptor, const struct iovec* pieces, int count),
        (descriptor, pieces, count))
WATCHED(int, close, (int descriptor), (descriptor))
WATCHED(int, fsync, (int descriptor), (descriptor))
WATCHED(int, fdatasync, (int descriptor), (descriptor))
WATCHED(int, creat, (const char* path, mode_t mode), (path, mode))
WATCHED(int, socket, (int domain, int type, int protocol), (domain, type, protocol))
WATCHED(int, connect, (int descriptor, __CONST_SOCKADDR_ARG address, socklen_t length),
        (descriptor, address, length))
WATCHED(int, accept, (int descriptor, __SOCKADDR_ARG address, socklen_t* length),
        (descriptor, address, length))
WATCHED(int, accept4, (int descriptor, __SOCKADDR_ARG address, socklen_t* length, int flags),
        (descriptor, address, length, flags))
WATCHED(ssize_t, send, (int descriptor, const void* bytes, size_t count, int flags),
        (descriptor, bytes, count, flags))
WATCHED(ssize_t, sendto,
        (int descriptor, const void* bytes, size_t count, int flags, __CONST_SOCKADDR_ARG address,
         socklen_t length),
        (descriptor, bytes, count, flags, address, length))
WATCHED(ssize_t, sendmsg, (int descriptor, const struct msghdr* message, int flags),
        (descriptor, message, flags))
WATCHED(ssize_t, recv, (int descriptor, void* bytes, size_t count, int flags),
        (descriptor, bytes, count, flags))
WATCHED(ssize_t, recvfrom,
        (int descriptor, void* bytes, size_t count, int flags, __SOCKADDR_ARG address,
         socklen_t* length),
        (descriptor, bytes, count, flags, address, length))
WATCHED(ssize_t, recvmsg, (int descriptor, struct msghdr* message, int flags),
        (descriptor, message, flags))
WATCHED(int, poll, (struct pollfd * descriptors, nfds_t count, int timeout),
        (descriptors, count, timeout))
WATCHED(int, ppoll,
        (struct pollfd * descriptors, nfds_t count, const struct timespec* timeout,
         const sigset_t* mask),
        (descriptors, count, timeout, mask))
WATCHED(int, select,
        (int count, fd_set* reading, fd_set* writing, fd_set* failing, struct timeval* timeout),
        (count, reading, writing, failing, timeout))
WATCHED(int, pselect,
        (int count, fd_set* reading, fd_set* writing, fd_set* failing,
         const struct timespec* timeout, const sigset_t* mask),
        (count, reading, writing, failing, timeout, mask))
WATCHED(int, epoll_wait, (int descriptor, struct epoll_event* events, int most, int timeout),
        (descriptor, events, most, timeout))

/* The fortified forms check the size of the caller's buffer, then do the same I/O. */
ssize_t __read_chk(int descriptor, void* bytes, size_t count, size_t room);
/* These are written out here because _FORTIFY_SOURCE is off in this file. The position of the
   buffer size, room, differs from function to function: here it follows the offset. The order has
   to match the C library's, since the arguments are passed on in the places where they arrived. */
ssize_t __pread_chk(int descriptor, void* bytes, size_t count, off_t at, size_t room);
/* Takes a 64-bit offset whatever the width of off_t, which is why it has a declaration and a slot
   of its own beside __pread_chk. */
ssize_t __pread64_chk(int descriptor, void* bytes, size_t count, off64_t at, size_t room);
/* The checked form of an open without a mode. It has no variable parameters, so the plain WATCHED
   macro can forward it, while open itself has to work out from the flags whether a mode was given. */
int __open_2(const char* path, int flags);
int __open64_2(const char* path, int flags);
/* As openat, it has the directory's descriptor in front of the path, and like the two above it
   takes no mode. */
int __openat_2(int directory, const char* path, int flags);
/* Here room comes between the count and the flags. A recv of 64 bytes into a buffer of 128 arrives
   as count 64, room 128, then the flags. All three are integers, so the compiler would accept them
   in a wrong order without an error. */
ssize_t __recv_chk(int descriptor, void* bytes, size_t count, size_t room, int flags);
/* Follows __recv_chk as far as the flags, then adds the address and its length, which the C
   library fills in for the caller. Both pointers are handed on as they came. */
ssize_t __recvfrom_chk(int descriptor, void* bytes, size_t count, size_t room, int flags,
                       __SOCKADDR_ARG address, socklen_t* length);
/* room is the size of the array in bytes, not its number of entries. With 8 bytes to a pollfd, 4
   descriptors need a room of 32. */
int __poll_chk(struct pollfd* descriptors, nfds_t count, int timeout, size_t room);
/* room comes last again, after the signal mask, as it does after the timeout in __poll_chk. */
int __ppoll_chk(struct pollfd* descriptors, nfds_t count, const struct timespec* timeout,
                const sigset_t* mask, size_t room);

WATCHED(ssize_t, __read_chk, (int descriptor, void* bytes, size_t count, size_t room),
        (descriptor, bytes, count, room))
WATCHED(ssize_t, __pread_chk, (int descriptor, void* bytes, size_t count, off_t at, size_t room),
        (descriptor, bytes, count, at, room))
WATCHED(ssize_t, __pread64_chk,
        (int descriptor, void* bytes, size_t count, off64_t at, size_t room),
        (descriptor, bytes, count, at, room))
WATCHED(int, __open_2, (const char* path, int flags), (path, flags))
WATCHED(int, __open64_2, (const char* path, int flags), (path, flags))
WATCHED(int, __openat_2, (int directory, const char* path, int flags), (directory, path, flags))
WATCHED(ssize_t, __recv_chk, (int descriptor, void* bytes, size_t count, size_t room, int flags),
        (descriptor, bytes, count, room, flags))
WATCHED(ssize_t, __recvfrom_chk,
        (int descriptor, void* bytes, size_t count, size_t room, int flags, __SOCKADDR_ARG address,
         socklen_t* length),
        (descriptor, bytes, count, room, flags, address, length))
WATCHED(int, __poll_chk, (struct pollfd * descriptors, nfds_t count, int timeout, size_t room),
        (descriptors, count, timeout, room))
WATCHED(int, __ppoll_chk,
        (struct pollfd * descriptors, nfds_t count, const struct timespec* timeout,
         const sigset_t* mask, size_t room),
        (descriptors, count, timeout, mask, room))

/* Streams: opening, closing and flushing them. */
WATCHED(FILE*, fopen, (const char* path, const char* mode), (path, mode))
WATCHED(FILE*, fopen64, (const char* path, const char* mode), (path, mode))
WATCHED(FILE*, freopen, (const char* path, const char* mode, FILE* file), (path, mode, file))
WATCHED(int, fflush, (FILE * file), (file))
WATCHED(int, fclose, (FILE * file), (file))

/* Stream output. What the C library inlines (putc_unlocked, say) calls __overflow once the
   stream's buffer is full, or at once for an unbuffered stream. */
int __overflow(FILE* file, int character);
/* The wide-character counterpart of __overflow. It takes and returns wint_t, which can hold WEOF
   besides every character, so the result must not be narrowed on its way back. */
wint_t __woverflow(FILE* file, wint_t character);
int __vprintf_chk(int flag, const char* format, va_list arguments);
/* The stream comes first, then the flag, then the format. The same order holds for the wide form
   below. */
int __vfprintf_chk(FILE* file, int flag, const char* format, va_list arguments);
/* Writes to a descriptor and not to a stream, so it has an int where __vfprintf_chk has a FILE
   pointer; the flag keeps its place before the format. */
int __vdprintf_chk(int descriptor, int flag, const char* format, va_list arguments);
/* Differs from __vprintf_chk only in its format of wchar_t. The two need separate slots, as a
   module printing wide text calls a different symbol. */
int __vwprintf_chk(int flag, const wchar_t* format, va_list arguments);
int __vfwprintf_chk(FILE* file, int flag, const wchar_t* format, va_list arguments);
/* C offers no way to pass on a "..." as it stands. This function and the four after it are
   therefore defined at the end of the file, where the arguments are gathered into a va_list and
   given to the matching form that takes one. */
int __printf_chk(int flag, const char* format, ...);
/* Ends in __vfprintf_chk with the same stream and flag, so the format is checked just as strictly
   as the caller asked. */
int __fprintf_chk(FILE* file, int flag, const char* format, ...);
/* Ends in __vdprintf_chk, with the descriptor unchanged. */
int __dprintf_chk(int descriptor, int flag, const char* format, ...);
/* Ends in __vwprintf_chk. The format must stay the last named parameter, because the variable
   arguments are found from there. */
int __wprintf_chk(int flag, const wchar_t* format, ...);
/* Ends in __vfwprintf_chk, the form with a stream and a wide format. */
int __fwprintf_chk(FILE* file, int flag, const wchar_t* format, ...);

/* What counts is the call, not whether it reaches the kernel: an fwrite that only fills the
   stream's buffer is noted as well, because it can take the stream's lock, and a later one will
   have to write. The unlocked forms are noted for the second reason alone. Size and count are
   passed on apart, so the result is still a number of items. */
WATCHED(size_t, fwrite, (const void* bytes, size_t size, size_t count, FILE* file),
        (bytes, size, count, file))
WATCHED(size_t, fwrite_unlocked, (const void* bytes, size_t size, size_t count, FILE* file),
        (bytes, size, count, file))
WATCHED(int, fputs, (const char* text, FILE* file), (text, file))
WATCHED(int, fputs_unlocked, (const char* text, FILE* file), (text, file))
WATCHED(int, puts, (const char* text), (text))
WATCHED(int, fputc, (int character, FILE* file), (character, file))
WATCHED(int, fputc_unlocked, (int character, FILE* file), (character, file))
WATCHED(int, putc, (int character, FILE* file), (character, file))
WATCHED(int, putc_unlocked, (int character, FILE* file), (character, file))
WATCHED(int, putchar, (int character), (character))
WATCHED(int, putchar_unlocked, (int character), (character))
WATCHED(wint_t, fputwc, (wchar_t character, FILE* file), (character, file))
WATCHED(wint_t, putwc, (wchar_t character, FILE* file), (character, file))
WATCHED(wint_t, putwchar, (wchar_t character), (character))
WATCHED(int, fputws, (const wchar_t* text, FILE* file), (text, file))
WATCHED(int, __overflow, (FILE * file, int character), (file, character))
WATCHED(wint_t, __woverflow, (FILE * file, wint_t character), (file, character))
WATCHED(int, vprintf, (const char* format, va_list arguments), (format, arguments))
WATCHED(int, vfprintf, (FILE * file, const char* format, va_list arguments),
        (file, format, arguments))
WATCHED(int, vdprintf, (int descriptor, const char* format, va_list arguments),
        (descriptor, format, arguments))
WATCHED(int, vwprintf, (const wchar_t* format, va_list arguments), (format, arguments))
WATCHED(int, vfwprintf, (FILE * file, const wchar_t* format, va_list arguments),
        (file, format, arguments))
WATCHED(int, __vprintf_chk, (int flag, const char* format, va_list arguments),
        (flag, format, arguments))
WATCHED(int, __vfprintf_chk, (FILE * file, int flag, const char* format, va_list arguments),
        (file, flag, format, arguments))
WATCHED(int, __vdprintf_chk, (int descriptor, int flag, const char* format, va_list arguments),
        (descriptor, flag, format, arguments))
WATCHED(int, __vwprintf_chk, (int flag, const wchar_t* format, va_list arguments),
        (flag, format, arguments))
WATCHED(int, __vfwprintf_chk, (FILE * file, int flag, const wchar_t* format, va_list arguments),
        (file, flag, format, arguments))

EXPORTED void perror(const char* text) {
    noteCall("perror", __builtin_return_address(0));
    /* Declares forward with perror's own type and fills it from the slot, so the call below is
       checked against the right parameters. */
    NEXT(perror);
    /* perror prints the message for the current errno, so nothing before this call may change it.
       noteCall does not touch errno, and with the slot filled the line above is only an atomic
       load and a copy. A step added here would have to save and restore errno. */
    forward(text);
}

/* Stream input. What the C library inlines (getc_unlocked, say) calls __uflow once the
   stream's buffer is empty. */
int __uflow(FILE* file);
/* Refills the buffer but leaves the next character unread, while __uflow also consumes it. Both
   can end in a read from the file, so both are watched. */
int __underflow(FILE* file);
/* The wide counterpart of __uflow. It returns wint_t, so that WEOF stays distinct from every
   character. */
wint_t __wuflow(FILE* file);
/* The wide counterpart of __underflow: it looks at the next wide character without consuming it. */
wint_t __wunderflow(FILE* file);
/* Here room comes directly after the buffer, ahead of size and count, unlike in __read_chk, where
   it is last. It is a number of bytes, so a buffer of 100 has room for 25 items of 4 bytes. */
size_t __fread_chk(void* bytes, size_t room, size_t size, size_t count, FILE* file);
/* The same parameters in the same order as __fread_chk, without taking the stream's lock. It may
   still have to read from the file. */
size_t __fread_unlocked_chk(void* bytes, size_t room, size_t size, size_t count, FILE* file);
/* room again follows the buffer, and most, the limit the caller gave, comes after it. The types
   differ, size_t and int, but C converts between them silently, so a swap would not be refused. */
char* __fgets_chk(char* text, size_t room, int most, FILE* file);
/* Leaves out the stream's lock but can still wait for input, so it is watched like the locked
   form. */
char* __fgets_unlocked_chk(char* text, size_t room, int most, FILE* file);
/* Both the text and the result are wide characters; the order of the parameters is that of
   __fgets_chk. */
wchar_t* __fgetws_chk(wchar_t* text, size_t room, int most, FILE* file);
/* The names that C99 and later programs reach when they write vscanf. They are separate symbols in
   the C library, so watching only the plain names would miss modules built that way. */
int __isoc99_vscanf(const char* format, va_list arguments);
/* Serves its own callers and is also where __isoc99_fscanf ends, in the same way as the printing
   functions end in their va_list forms. */
int __isoc99_vfscanf(FILE* file, const char* format, va_list arguments);
/* Takes variable arguments, so it is defined at the end of the file through __isoc99_vscanf. It
   keeps to the C99 form on both sides, so that the format is read by the rules the caller was
   compiled for. */
int __isoc99_scanf(const char* format, ...);
/* As the one above, with a stream in front, through __isoc99_vfscanf. */
int __isoc99_fscanf(FILE* file, const char* format, ...);

/* As with output, a call is noted even when the buffer already holds the data. Three calls to
   fgetc count as three, although at most the first may have to read the file. A character taken
   inline from the buffer makes no call and goes unseen until the buffer is empty and __uflow is
   called. */
WATCHED(size_t, fread, (void* bytes, size_t size, size_t count, FILE* file),
        (bytes, size, count, file))
WATCHED(size_t, fread_unlocked, (void* bytes, size_t size, size_t count, FILE* file),
        (bytes, size, count, file))
WATCHED(char*, fgets, (char* text, int most, FILE* file), (text, most, file))
WATCHED(char*, fgets_unlocked, (char* text, int most, FILE* file), (text, most, file))
WATCHED(int, fgetc, (FILE * file), (file))
WATCHED(int, fgetc_unlocked, (FILE * file), (file))
WATCHED(int, getc, (FILE * file), (file))
WATCHED(int, getc_unlocked, (FILE * file), (file))
WATCHED(int, getchar, (void), ())
WATCHED(int, getchar_unlocked, (void), ())
WATCHED(ssize_t, getdelim, (char** line, size_t* room, int delimiter, FILE* file),
        (line, room, delimiter, file))
WATCHED(ssize_t, getline, (char** line, size_t* room, FILE* file), (line, room, file))
WATCHED(wint_t, fgetwc, (FILE * file), (file))
WATCHED(wint_t, getwc, (FILE * file), (file))
WATCHED(wint_t, getwchar, (void), ())
WATCHED(wchar_t*, fgetws, (wchar_t * text, int most, FILE* file), (text, most, file))
WATCHED(int, __uflow, (FILE * file), (file))
WATCHED(int, __underflow, (FILE * file), (file))
WATCHED(wint_t, __wuflow, (FILE * file), (file))
WATCHED(wint_t, __wunderflow, (FILE * file), (file))
WATCHED(size_t, __fread_chk, (void* bytes, size_t room, size_t size, size_t count, FILE* file),
        (bytes, room, size, count, file))
WATCHED(size_t, __fread_unlocked_chk,
        (void* bytes, size_t room, size_t size, size_t count, FILE* file),
        (bytes, room, size, count, file))
WATCHED(char*, __fgets_chk, (char* text, size_t room, int most, FILE* file),
        (text, room, most, file))
WATCHED(char*, __fgets_unlocked_chk, (char* text, size_t room, int most, FILE* file),
        (text, room, most, file))
WATCHED(wchar_t*, __fgetws_chk, (wchar_t * text, size_t room, int most, FILE* file),
        (text, room, most, file))
/* The C library's headers give a C99 program's scanf family the names of their C99 forms, so
   the stand-ins for the older names, which C++ and older C programs call, are named here by
   their symbols. */
#define WATCHED_AS(result, name, standIn, parameters, arguments)                                   \
    EXPORTED result standIn parameters __asm__(#name);                                             \
    EXPORTED result standIn parameters {                                                           \
        noteCall(#name, __builtin_return_address(0));                                              \
        NEXT(name);                                                                                \
        return forward arguments;                                                                  \
    }
WATCHED_AS(int, vscanf, watchedVscanf, (const char* format, va_list arguments), (format, arguments))
WATCHED_AS(int, vfscanf, watchedVfscanf, (FILE * file, const char* format, va_list arguments),
           (file, format, arguments))
WATCHED(int, __isoc99_vscanf, (const char* format, va_list arguments), (format, arguments))
WATCHED(int, __isoc99_vfscanf, (FILE * file, const char* format, va_list arguments),
        (file, format, arguments))

/* Starting threads and processes. */
WATCHED(int, pthread_create,
        (pthread_t * thread, const pthread_attr_t* attributes, void* (*start)(void*),
         void* argument),
        (thread, attributes, start, argument))
WATCHED(int, thrd_create, (thrd_t * thread, thrd_start_t start, void* argument),
        (thread, start, argument))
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

/* open and its kin take a mode only when they may create the file. */
#define WATCHED_OPEN(name, parameters, arguments)                                                  \
    EXPORTED int name parameters {                                                                 \
        noteCall(#name, __builtin_return_address(0));                                              \
        NEXT(name);                                                                                \
        va_list rest;                                                                              \
        va_start(rest, flags);                                                                     \
        const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(rest, mode_t) : 0;       \
        va_end(rest);                                                                              \
        return forward arguments;                                                                  \
    }

WATCHED_OPEN(open, (const char* path, int flags, ...), (path, flags, mode))
WATCHED_OPEN(open64, (const char* path, int flags, ...), (path, flags, mode))
WATCHED_OPEN(openat, (int directory, const char* path, int flags, ...),
             (directory, path, flags, mode))

/* A formatting function: noted, then forwarded to the form that takes a va_list, which is
   called directly, not through its own stand-in, so that one call counts once. */
#define WATCHED_FORMATTED_AS(name, standIn, parameters, last, form, arguments)                     \
    EXPORTED int standIn parameters {                                                              \
        noteCall(#name, __builtin_return_address(0));                                              \
        NEXT(form);                                                                                \
        va_list rest;                                                                              \
        va_start(rest, last);                                                                      \
        const int result = forward arguments;                                                      \
        va_end(rest);                                                                              \
        return result;                                                                             \
    }
#define WATCHED_FORMATTED(name, ...) WATCHED_FORMATTED_AS(name, name, __VA_ARGS__)

WATCHED_FORMATTED(printf, (const char* format, ...), format, vprintf, (format, rest))
WATCHED_FORMATTED(fprintf, (FILE * file, const char* format, ...), format, vfprintf,
                  (file, format, rest))
WATCHED_FORMATTED(dprintf, (int descriptor, const char* format, ...), format, vdprintf,
                  (descriptor, format, rest))
WATCHED_FORMATTED(wprintf, (const wchar_t* format, ...), format, vwprintf, (format, rest))
WATCHED_FORMATTED(fwprintf, (FILE * file, const wchar_t* format, ...), format, vfwprintf,
                  (file, format, rest))
WATCHED_FORMATTED(__printf_chk, (int flag, const char* format, ...), format, __vprintf_chk,
                  (flag, format, rest))
WATCHED_FORMATTED(__fprintf_chk, (FILE * file, int flag, const char* format, ...), format,
                  __vfprintf_chk, (file, flag, format, rest))
WATCHED_FORMATTED(__dprintf_chk, (int descriptor, int flag, const char* format, ...), format,
                  __vdprintf_chk, (descriptor, flag, format, rest))
WATCHED_FORMATTED(__wprintf_chk, (int flag, const wchar_t* format, ...), format, __vwprintf_chk,
                  (flag, format, rest))
WATCHED_FORMATTED(__fwprintf_chk, (FILE * file, int flag, const wchar_t* format, ...), format,
                  __vfwprintf_chk, (file, flag, format, rest))
EXPORTED int watchedScanf(const char* format, ...) __asm__("scanf");
/* The label after __asm__ sets the symbol the linker sees, while the C code keeps the name
   watchedFscanf. Defining fscanf directly would give a second __isoc99_fscanf, because the headers
   redirect that name. The label has to be on a declaration that comes before the definition, as
   here. */
EXPORTED int watchedFscanf(FILE* file, const char* format, ...) __asm__("fscanf");
/* A call scanf("%d", &n) is noted as "scanf", then the arguments after format are gathered and
   given to the next vscanf. The slot and the lookup go by the spelling "vscanf", which the headers
   do not redirect, so the older rules for formats are kept. The result is held in a variable
   because va_end has to come after the call and before the return. */
WATCHED_FORMATTED_AS(scanf, watchedScanf, (const char* format, ...), format, vscanf, (format, rest))
WATCHED_FORMATTED_AS(fscanf, watchedFscanf, (FILE * file, const char* format, ...), format, vfscanf,
                     (file, format, rest))
WATCHED_FORMATTED(__isoc99_scanf, (const char* format, ...), format, __isoc99_vscanf,
                  (format, rest))
WATCHED_FORMATTED(__isoc99_fscanf, (FILE * file, const char* format, ...), format, __isoc99_vfscanf,
                  (file, format, rest))
