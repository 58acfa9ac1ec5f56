// The calls in which the clocks must not be set from the line at hand, or must
// end holding what was set, made by krondalb.
#include "call_sets_test.cpp"
