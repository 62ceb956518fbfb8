/* Stand-ins for the variadic functions a real-time thread must not call (printf and its kin),
   for the import tables of loaded modules. A function with a variable parameter list cannot be
   forwarded from C++ without knowing its arguments, so each stand-in here keeps the argument
   registers (the four integer ones in the caller's home area, the four vector ones, which a
   variadic call fills alike, on its own stack), has qxhostNoteVariadicCall note its index,
   restores them all and jumps to the function the loader had bound, which so receives the call
   exactly as the module made it, its stack and return address included. */

#include "platform/RealtimeWatchStandIns.h"

    .text

#if QXHOST_VARIADIC_STAND_INS != 12
#error "one stand-in to each variadic name, as listed below"
#endif

.macro standIn index
    .globl qxhostVariadicStandIn\index
    .def qxhostVariadicStandIn\index; .scl 2; .type 32; .endef
    .seh_proc qxhostVariadicStandIn\index
qxhostVariadicStandIn\index:
    movq %rcx, 8(%rsp)
    movq %rdx, 16(%rsp)
    movq %r8, 24(%rsp)
    movq %r9, 32(%rsp)
    /* 104 bytes: 32 of home area for the call, 64 for the vector registers, 8 to align the
       stack to 16 again. */
    subq $104, %rsp
    .seh_stackalloc 104
    .seh_endprologue
    movdqa %xmm0, 32(%rsp)
    movdqa %xmm1, 48(%rsp)
    movdqa %xmm2, 64(%rsp)
    movdqa %xmm3, 80(%rsp)
    movl $\index, %ecx
    call qxhostNoteVariadicCall
    movdqa 32(%rsp), %xmm0
    movdqa 48(%rsp), %xmm1
    movdqa 64(%rsp), %xmm2
    movdqa 80(%rsp), %xmm3
    addq $104, %rsp
    movq 8(%rsp), %rcx
    movq 16(%rsp), %rdx
    movq 24(%rsp), %r8
    movq 32(%rsp), %r9
    jmp *qxhostVariadicBound+8*\index(%rip)
    .seh_endproc
.endm

    .irp index, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11
    standIn \index
    .endr

/* The stand-ins in order, for RealtimeWatchWindows.cpp. */
    .section .rdata,"dr"
    .globl qxhostVariadicStandIns
    .p2align 3
qxhostVariadicStandIns:
    .irp index, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11
    .quad qxhostVariadicStandIn\index
    .endr
