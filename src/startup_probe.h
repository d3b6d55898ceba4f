#pragma once

class QApplication;

namespace kelvora {

// With KELVORA_STARTUP_PROBE set in the environment, the program writes "drawn" on its
// standard output once the first paint of its window is over, then quits. kelvora-bench
// startup times real starts with it, from the launch of the process to that line.
void installStartupProbe(QApplication& app);

}  // namespace kelvora
