// Which signals the thread that waits on drives takes: none that can be caught, so that a
// signal meant for the program reaches another of its threads and never interrupts a wait on
// a drive. The synchronous fault signals stay open: a fault in the thread must still end the
// program as a fault does.
#pragma once

namespace aspi::sg {

// Blocks, in the calling thread, every signal but the synchronous fault signals.
void BlockCatchableSignals();

}  // namespace aspi::sg
