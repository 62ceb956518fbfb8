#pragma once
/* The number of variadic stand-ins of RealtimeWatchStandInsWindows.S, which
   RealtimeWatchWindows.cpp names one to one. Plain preprocessor text: the assembly source includes
   it too. */
#define QXHOST_VARIADIC_STAND_INS 12
