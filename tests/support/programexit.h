#pragma once

// Runs the application's event loop as the program does, until something ends the program
// (an EXIT button, a quit); returns its exit code. After `timeoutMs` without an end it ends the
// loop itself with 99, so that a test fails instead of hanging.
int runUntilProgramEnds(int timeoutMs);
