// The program at a DOS prompt.
#include "driver/driver.h"

int main(int argc, char **argv) { return krondal(argc, argv); }
