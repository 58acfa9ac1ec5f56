// The modem outcomes in DOSBox, played to KRONDALB.COM.
#include "dos_modem_test.cpp"
