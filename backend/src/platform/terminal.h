// Whether the standard streams are terminals. Any thread.
#pragma once

namespace vornix::platform {

bool StdinIsTerminal();
bool StderrIsTerminal();

}  // namespace vornix::platform
