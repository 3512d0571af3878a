// symeig: asks for a seed, then times the closed-form eigen-solver on ten random symmetric
// matrices and reports the results.
#include <cstdio>

#include "report.hpp"
#include "seed.hpp"

int main() {
    std::fputs(symeig::seed_prompt, stdout);
    std::fflush(stdout);  // the prompt must be on the console before input is awaited

    const auto seed = symeig::read_seed(stdin);
    if (!seed) {
        std::fputs("symeig: expected an unsigned decimal seed on standard input\n", stderr);
        return 1;
    }
    symeig::run_trials(stdout, *seed);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fputs("symeig: could not write the report to standard output\n", stderr);
        return 1;
    }
    return 0;
}
