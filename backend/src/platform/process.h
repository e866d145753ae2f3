// Process-wide settings. Call from the main thread at start.
#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>

namespace vornix::platform {

// A token that an interrupt from the terminal (Ctrl-C) requests to stop; a
// second interrupt ends the process at once with status 130. Call once,
// before any other thread starts: the interrupt is then taken by a thread of
// its own, never by a worker in the middle of its work.
std::stop_token StopOnInterrupt();

// Ends the process at once with `status`, once stdio's buffers are written
// out, without waiting for any thread: one stuck in the kernel on a file
// system that never answers could never be waited for.
[[noreturn]] void ExitNow(int status);

// Lifts the soft limit on open files to the hard limit: parallel walks keep
// directory fds open, and running out would silently shrink their results.
void RaiseFdLimit();

// How many files the process may have open at once (its soft limit).
uint64_t OpenFileLimit();

// The bytes this process has had read from storage so far (reads served
// from the cache not counted); nullopt when the system does not tell.
std::optional<uint64_t> StorageBytesRead();

// Whether a GPU can be reached for rendering: a DRM render node the process
// may open. Without one, OpenGL runs on a software rasterizer.
bool HasGpuRenderNode();

}  // namespace vornix::platform
