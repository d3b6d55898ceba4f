#pragma once

namespace kelvora {

// The process entry: builds the application, chooses the data folder, opens the window and
// runs until it closes. Returns 0 after a normal end, 1 after a start failure (with
// "Kelvora n'a pas pu démarrer : " and the reason on the standard error stream).
int runApplication(int argc, char** argv);

}  // namespace kelvora
