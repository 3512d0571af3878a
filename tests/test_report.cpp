#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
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

// The times are the only part of the report that may vary between runs.
std::string masked_times(const std::string& report) {
    static const std::regex time(R"(calculation time:\d+\.\d{6} msec\n)");
    return std::regex_replace(report, time, "calculation time:<time> msec\n");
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
    EXPECT_EQ(masked_times(report), expected);

    // Ten trials, then the total; every time line is a number.
    const std::regex trial_time(R"((^|\n)calculation time:\d+\.\d{6} msec\n)");
    EXPECT_EQ(std::distance(std::sregex_iterator(report.begin(), report.end(), trial_time),
                            std::sregex_iterator()),
              10);
    EXPECT_TRUE(std::regex_search(report, std::regex(R"(\ntotal calculation time:\d+\.\d{6} msec\n$)")));
}

}  // namespace
}  // namespace symeig
