// The whole calls in DOSBox, made by KRONDALB.COM through the BIOS.
#include "dos_call_test.cpp"
