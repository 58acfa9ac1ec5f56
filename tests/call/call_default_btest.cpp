// The calls with the usual settings, made by krondalb.
#include "call_default_test.cpp"
