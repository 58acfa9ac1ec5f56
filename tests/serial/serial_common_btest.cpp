// The shared serial behaviour, on krondalb's BIOS serial services.
#include "serial_common_test.cpp"
