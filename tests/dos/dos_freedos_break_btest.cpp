// Breaks on FreeDOS in QEMU, KRONDALB.COM.
#include "dos_freedos_break_test.cpp"
