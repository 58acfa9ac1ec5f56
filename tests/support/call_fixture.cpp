// The readers of a call's output and difference file (call_fixture.h),
// compiled once: their regular expressions are the heaviest code the
// whole-call tests would otherwise each compile again.
#include "tests/support/call_fixture.h"

#include <regex>

namespace calltest {

std::vector<Record> records(const std::string &file)
{
    // The line end is only looked at, not consumed, because its newline must also start the match
    // of the next record. A last line without its line end is not taken.
    static const std::regex re("(?:^|\n)( ?\\d|\\d\\d)-(\\d\\d)-(\\d\\d) (\\d\\d):(\\d\\d):(\\d\\d) +(-?\\d+\\.\\d+)([dhms])"
                               " +(-?\\d+\\.\\d+)([dhms]?)(?=\r\n)");
    std::vector<Record> v;
    for (std::sregex_iterator i(file.begin(), file.end(), re), end; i != end; ++i) {
        const std::smatch &m = *i;
        // An empty tenth group means the record has no CMOS unit, which is stored as a newline.
        v.push_back({localof(m[1], m[2], m[3], m[4], m[5], m[6]), std::stod(m[7]), m[8].str()[0],
                     std::stod(m[9]), m[10].length() ? m[10].str()[0] : '\n'});
    }
    return v;
}

std::vector<double> rates(const std::string &out)
{
    // Exactly three decimals are required; the values keep the order in which they were printed.
    static const std::regex re("\n Approximate rate offset= (-?\\d+\\.\\d\\d\\d) sec/day\\.\n");
    std::vector<double> v;
    for (std::sregex_iterator i(out.begin(), out.end(), re), end; i != end; ++i) v.push_back(std::stod((*i)[1]));
    return v;
}

Comparison comparison(const std::string &out)
{
    static const std::regex computer(
        "\n Computer time= ?(\\d+)-(\\d\\d)-(\\d\\d) (\\d\\d):(\\d\\d):(\\d\\d)\\.(\\d\\d)"
        "\n VELM time    = ?(\\d+)-(\\d\\d)-(\\d\\d) (\\d\\d):(\\d\\d):(\\d\\d)\\.00"
        "\n Computer clock (fast|slow) by (\\d+\\.\\d\\d\\d) seconds\\.\n"
        "(\nDifference is (\\d+) computer clock tick\\(s\\)\\. \n|\nClocks agree to within 1 computer clock tick\\.\n)");
    // After a rate line, when there is one.
    static const std::regex cmos(
        "\n\nCompare time of CMOS \\(Battery-run\\) Clock with VELM\\.\n"
        "\nCMOS time= \\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d"
        "\nVELM time= \\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d"
        "(\n Computer clock (fast|slow) by (\\d+\\.\\d\\d\\d) seconds\\.\n|\n Time agrees to within 1 second\\.\n)");
    Comparison c;
    std::smatch m;
    // Without the computer clock's part nothing else is looked for, and found stays false.
    if (!std::regex_search(out, m, computer)) return c;
    c.found = true;
    // Hundredths are added to the whole seconds: ".37" adds 0.37.
    c.comptime = localof(m[1], m[2], m[3], m[4], m[5], m[6]) + std::stoi(m[7]) * 0.01;
    c.velmtime = localof(m[8], m[9], m[10], m[11], m[12], m[13]);
    // Fast is positive: "slow by 1.250" gives -1.25.
    c.computer = std::stod(m[15]) * (m[14] == "fast" ? 1 : -1);
    // Group 17 takes part only in the "Difference is" wording; when the clocks agree the count is
    // 0.
    c.ticks = m[17].matched ? std::stoi(m[17]) : 0;
    // A copy with a name of its own, since the matches in k point into it.
    std::string rest = m.suffix();
    std::smatch k;
    if (!std::regex_search(rest, k, cmos)) return c;
    c.cmosfound = true;
    // When the times agree this group is unmatched, so cmos stays 0 while cmosfound is true.
    if (k[3].matched) c.cmos = std::stod(k[3]) * (k[2] == "fast" ? 1 : -1);
    return c;
}

}  // namespace calltest
