// Standard input and output of the programs that read a capture and write
// what they make of it (quellbeam-decode), as each system needs them set up.
// Defined by windows.cpp and posix/streams.cpp.
#pragma once

// prepare_streams - standard input read as the bytes that it holds, where a
//                   text mode would end it at the first Ctrl-Z of noise; and
//                   a reader that goes away a failed write (EPIPE), which the
//                   program ends on normally, rather than a signal that kills it
void prepare_streams(void);
