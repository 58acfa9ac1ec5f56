// bench-calls [N]: N default calls of krondal on the virtual PC (clock
// three minutes fast), each in a fresh empty directory, and how much
// faster than real time they ran.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "driver/driver.h"
#include "tests/support/scenario.h"

int main(int argc, char **argv)
{
    int n = argc > 1 ? std::atoi(argv[1]) : 20;
    if (n < 1) {
        std::fprintf(stderr, "usage: bench-calls [N]\n");
        return 64;
    }
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("bench-calls-" + std::to_string(::getpid()));
    double virt = 0, real = 0;
    int failed = 0;
    for (int i = 0; i < n; i++) {
        fs::create_directories(dir);
        scenario::Options o;
        o.setup.diskdir = dir.string();
        o.setup.clockoffset = 180;
        o.setup.utc += i * 3600.0;  // a different hour each call
        auto t0 = std::chrono::steady_clock::now();
        double v;
        {
            scenario::Call call(o);
            vpc::Result r = call.run(krondal);
            v = static_cast<double>(call.machine().now()) * 1e-9;
            if (r.status != 0) failed++;
        }
        double w = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        virt += v;
        real += w;
        std::printf("call %3d  %7.2f virtual s  %7.3f real s  %8.0f x\n", i + 1, v, w, v / w);
        fs::remove_all(dir);
    }
    std::printf("%d calls, %d not ending with status 0: %.1f virtual s in %.2f real s, %.0f virtual s per real s\n",
                n, failed, virt, real, virt / real);
    return failed ? 1 : 0;
}
