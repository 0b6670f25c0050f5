// The program's entry: everything main() does.
#pragma once

namespace pelikent {

// Takes the start instant, assembles the shell, runs the platform's event
// loop and ends the process with its status. Start-up failures end it with
// a message on the standard error stream and a non-zero status.
void run();

}  // namespace pelikent
