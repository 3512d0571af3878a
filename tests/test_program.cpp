#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "report.hpp"

#if defined(__unix__)
#include <sys/wait.h>
#endif

namespace symeig {
namespace {

#if defined(__unix__)
// Runs the program through the shell with input on standard input and the given redirections;
// returns its exit status and what it wrote to standard output (with "2>&1", standard error too).
int run(const std::string& input, const std::string& redirections, std::string& output) {
    const std::string command = "printf '" + input + "' | \"" SYMEIG_PROGRAM "\" " + redirections;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    output.clear();
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The milliseconds of every "<label><number> msec" line, in order.
std::vector<double> times(const std::string& report, const std::string& label) {
    std::vector<double> out;
    for (std::size_t at = 0; (at = report.find(label, at)) != std::string::npos; at += label.size()) {
        if (at == 0 || report[at - 1] == '\n') out.push_back(std::strtod(report.c_str() + at + label.size(), nullptr));
    }
    return out;
}
#endif

// The program as a user runs it: the prompt's Shift_JIS bytes come first, then the first trial;
// ten trial times whose sum (each printed to 1e-6 ms) is the total to within their rounding; and
// a failed standard output (a full device) gives status 1 and a message, not a silent success.
TEST(Program, RunAsABinary) {
#if !defined(__unix__)
    GTEST_SKIP() << "needs a POSIX shell";
#else
    std::string out;
    ASSERT_EQ(run("1\\n", "", out), 0);
    const std::string prompt = seed_prompt;
    ASSERT_EQ(out.compare(0, prompt.size(), prompt), 0) << out.substr(0, 40);
    EXPECT_EQ(prompt, "\x97\x90\x90\x94\x82\xcc\x8e\xed (\x90\xb3\x82\xcc\x90\xae\x90\x94) = ");
    EXPECT_EQ(out.compare(prompt.size(), 3, "A:\n"), 0);

    const std::vector<double> trials = times(out, "calculation time:");
    const std::vector<double> total = times(out, "total calculation time:");
    ASSERT_EQ(trials.size(), 10u);
    ASSERT_EQ(total.size(), 1u);
    double sum = 0;
    for (double t : trials) sum += t;
    EXPECT_NEAR(total[0], sum, 11 * 0.5e-6) << out;

    EXPECT_EQ(run("1\\n", "2>&1 >/dev/full", out), 1);
    EXPECT_NE(out.find("could not write the report"), std::string::npos) << out;
#endif
}

}  // namespace
}  // namespace symeig
