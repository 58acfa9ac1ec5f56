// The fault campaign once more, on krondalb: the same program over the
// BIOS serial services must end every case the same way.
#include "fault_campaign_test.cpp"
