#include <unistd.h>

#include "platform/terminal.h"

namespace vornix::platform {

bool StdinIsTerminal() { return isatty(STDIN_FILENO) == 1; }
bool StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace vornix::platform
