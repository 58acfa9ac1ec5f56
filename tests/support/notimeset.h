// The host tests run on a machine whose clock must never be set, and may
// run with the privilege to set it. Every host test program, and every
// program it starts, runs under a system-call filter that refuses each
// way of setting the system clock or an RTC: a test that reached a real
// set through a fault of the program would see it refused.
#pragma once

// True when a set of the system clock is refused in this process: the
// filter is in place. Tests that use the system clock skip without it.
bool clocksetsrefused();
