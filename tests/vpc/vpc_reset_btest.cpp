// A machine reset between calls, with krondalb.
#include "vpc_reset_test.cpp"
