// The series of calls on one PC, made by krondalb.
#include "call_sequence_test.cpp"
