// What an interrupted run must undo before it ends: the temporary files and
// folders it made, the child processes it started, and the report still
// waiting under its temporary name. A signal handler may neither allocate nor
// lock, so the registry is a few fixed slots, filled before they are marked
// in use; `on_interrupt` is the one routine the handler calls.
#pragma once

#include <sys/types.h>

namespace orv::cleanup {

// Each `add_` returns a slot to hand back to `drop` once the thing is gone or
// placed, or -1 when every slot is taken (the run goes on; only an interrupt
// would then leave it behind).
int add_file(const char* path);    // removed on an interrupt
int add_folder(const char* path);  // its files, then itself, removed
int add_child(pid_t pid);          // killed and waited for
// A file waiting at `from` to be renamed to `to` (a regular file there is
// first renamed to `backup`, when not empty): done on an interrupt, so that
// an interrupted run keeps its report where the user looks for it.
int add_placement(const char* from, const char* to, const char* backup);
// A file an interrupt leaves on purpose, named on standard error.
int add_kept(const char* path);
void drop(int slot);

// Async-signal-safe: ends and waits for the children, removes the files and
// folders, makes the placements and names the kept files.
void on_interrupt();

}  // namespace orv::cleanup
