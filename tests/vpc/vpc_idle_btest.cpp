// The fuzz targets' machine set-up against the tests', with krondalb.
#include "vpc_idle_test.cpp"
