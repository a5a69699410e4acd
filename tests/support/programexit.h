#pragma once

// Runs the application's event loop as the program does, until something ends the program
// (an EXIT button, a quit); returns its exit code. After `timeoutMs` without an end it ends the
// loop itself with 99, so that a test fails instead of hanging.
int runUntilProgramEnds(int timeoutMs);

// Takes back a quit the program asked for while no event loop of the application ran (a popup's
// way out pressed inside a test function): until the application's loop has run once, every
// modal loop would return at once.
void forgetProgramEnd();
