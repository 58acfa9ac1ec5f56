// The calls at the edges where a result could come out wrong, made by krondalb.
#include "call_results_test.cpp"
