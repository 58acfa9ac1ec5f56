// The built-in configuration of krondalb (no portadr).
#include "config_record_test.cpp"
