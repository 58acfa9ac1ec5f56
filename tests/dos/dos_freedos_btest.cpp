// The whole calls on FreeDOS in QEMU, made by KRONDALB.COM through the BIOS.
#include "dos_freedos_test.cpp"
