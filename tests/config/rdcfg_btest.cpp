// The reader of krondal.cfg in krondalb: the same cases, its own port rules.
#include "rdcfg_test.cpp"
