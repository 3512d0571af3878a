#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "report.hpp"

namespace symeig {
namespace {

// Everything written to a stream by f.
template <class Write>
std::string captured(Write f) {
    std::FILE* out = std::tmpfile();
    f(out);
    std::string text(static_cast<std::size_t>(std::ftell(out)), '\0');
    std::rewind(out);
    const std::size_t n = std::fread(text.data(), 1, text.size(), out);
    text.resize(n);
    std::fclose(out);
    return text;
}

// Whether a line is "<label><digits>.<six digits> msec".
bool is_time_line(const std::string& line, const std::string& label) {
    if (line.compare(0, label.size(), label) != 0 || line.size() < label.size() + 13) return false;
    const std::string number = line.substr(label.size(), line.size() - label.size() - 5);
    const auto point = number.find('.');
    return line.compare(line.size() - 5, 5, " msec") == 0 && point != std::string::npos &&
           point > 0 && number.size() - point == 7 &&
           number.find_first_not_of("0123456789.") == std::string::npos;
}

// The times are the only part of the report that may vary between runs: each time line becomes
// "<label><time> msec". Counts the trial lines and the total line on the way.
std::string masked_times(const std::string& report, int& trials, int& totals) {
    std::string out;
    trials = totals = 0;
    std::size_t start = 0;
    for (std::size_t end; (end = report.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = report.substr(start, end - start);
        if (is_time_line(line, "calculation time:")) {
            out += "calculation time:<time> msec\n";
            ++trials;
        } else if (is_time_line(line, "total calculation time:")) {
            out += "total calculation time:<time> msec\n";
            ++totals;
        } else {
            out += line + '\n';
        }
    }
    return out + report.substr(start);
}

TEST(Report, PrintValuesAndRows) {
    const double values[] = {0x1p-15, -0.0, 1.0};
    EXPECT_EQ(captured([&](std::FILE* f) { print_values(f, values, 3); }),
              "0.00003051757813\t-0.00000000000000\t1.00000000000000\t\n");
    EXPECT_EQ(captured([&](std::FILE* f) { print_values(f, values, 0); }), "\n");
    EXPECT_EQ(captured([&](std::FILE* f) { print_values(f, values, -2); }), "\n");

    const Matrix3 m = {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}};
    EXPECT_EQ(captured([&](std::FILE* f) { print_rows(f, make_row_list(m), 2); }),
              "1.00000000000000\t2.00000000000000\t\n"
              "4.00000000000000\t5.00000000000000\t\n"
              "7.00000000000000\t8.00000000000000\t\n");
}

// The whole report for seed 1, byte for byte but the times. The eigenvalue digits depend on the
// math library's cos and atan2; the stored file was produced with GNU libc 2.36 on x86-64.
TEST(Report, WholeReportForSeedOne) {
    std::ifstream file(SYMEIG_TEST_DATA "/report_seed1.txt", std::ios::binary);
    ASSERT_TRUE(file) << "missing " SYMEIG_TEST_DATA "/report_seed1.txt";
    const std::string expected{std::istreambuf_iterator<char>(file), {}};
    const std::string report = captured([](std::FILE* f) { run_trials(f, 1); });
    int trials = 0, totals = 0;
    EXPECT_EQ(masked_times(report, trials, totals), expected);
    // Ten trials, then the total, as the last line.
    EXPECT_EQ(trials, 10);
    EXPECT_EQ(totals, 1);
    EXPECT_EQ(report.rfind("total calculation time:"), report.rfind('\n', report.size() - 2) + 1);
}

}  // namespace
}  // namespace symeig
