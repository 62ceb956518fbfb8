# cmake -DIN=<file> -DOUT=<file> -P ToLfLineEnds.cmake: copies IN with CR LF turned into LF.
file(READ ${IN} text)
string(REPLACE "\r\n" "\n" text "${text}")
file(WRITE ${OUT} "${text}")
