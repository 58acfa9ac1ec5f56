// Ctrl-Break during calls of krondalb.
#include "call_break_test.cpp"
