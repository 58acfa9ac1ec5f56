// The calls that differ in the dialling, made by krondalb.
#include "call_dial_test.cpp"
