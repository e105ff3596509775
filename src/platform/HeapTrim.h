#pragma once

// Gives the heap's free pages back to the system.
//
// glibc's allocator gives each thread that allocates an arena of its own,
// and keeps what is freed there for later. A recording session runs its
// pipelines, their recognitions and the captures on threads of their own, so
// each session leaves megabytes of freed audio buffers spread over those
// arenas; across many sessions the resident set climbs although nothing is
// in use. A release after a session has ended hands those pages back.
//
// The release walks every arena under its lock, so it runs on a worker,
// never on the main thread. Where the C library has no such call it does
// nothing.
namespace HeapTrim {

// Returns the free pages of every arena to the system; any thread.
void releaseFreeMemory();

// How many releases have run in this process.
int releases();

} // namespace HeapTrim
