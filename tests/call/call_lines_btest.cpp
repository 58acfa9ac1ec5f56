// The calls that differ in the service's lines, made by krondalb.
#include "call_lines_test.cpp"
